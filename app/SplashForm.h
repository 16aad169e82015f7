// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace telefilo {

// The splash window: borderless, 278 x 70, centred on the desktop, showing
// the program's picture. It fades in while the main window does its
// start-up work and is hidden when the main window appears.
class TSplashForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 278;
  static constexpr int kHeight = 70;

  explicit TSplashForm(QWidget* parent = nullptr);

  QLabel* Image1 = nullptr;

  // Called after each step of the fade with the opacity just set (tests).
  std::function<void(int opacity)> fadeStepObserver;

 protected:
  void showEvent(QShowEvent* event) override;
};

// Shows the splash at opacity 0, lets it paint, raises the opacity from 1 to
// 255 in steps of 10 ms without handling window messages, and holds it for
// 500 ms. The splash stays shown.
void SplashFadeIn(TSplashForm& splash);

}  // namespace telefilo
