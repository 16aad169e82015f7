// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplashForm.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>

#include "ImageLists.h"
#include "Pacing.h"

namespace telefilo {

namespace {
// With kOpaque steps of kFadeStepMs each, the fade pauses for about 255 × 10 = 2550 ms in all
// before the kHoldMs hold.
constexpr int kFadeStepMs = 10;
constexpr int kHoldMs = 500;
constexpr int kOpaque = 255;
}  // namespace

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("SplashForm"));
  setWindowTitle(QStringLiteral("SplashForm"));
  setFixedSize(kWidth, kHeight);
  // Starting fully transparent keeps the window from appearing at full strength before
  // SplashFadeIn raises its opacity.
  setWindowOpacity(0.0);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, kWidth, kHeight);
  // The picture is requested for the window's device pixel ratio, so it stays sharp on scaled
  // screens.
  Image1->setPixmap(SplashPicture(devicePixelRatioF()));
}

void TSplashForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Without a screen the window keeps its position; otherwise it is centred in the area left free
  // by panels.
  if (const QScreen* screen = this->screen()) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void SplashFadeIn(TSplashForm& splash) {
  splash.setWindowOpacity(0.0);
  splash.show();
  QCoreApplication::processEvents();
  for (int opacity = 1; opacity <= kOpaque; ++opacity) {
    // Maps steps 1..255 onto opacities just above 0 up to 1.0; step 128, for example, gives about
    // 0.502.
    splash.setWindowOpacity(opacity / double(kOpaque));
    if (splash.fadeStepObserver) splash.fadeStepObserver(opacity);
    Pacing::Pause(kFadeStepMs);
  }
  Pacing::Pause(kHoldMs);
}

}  // namespace telefilo
