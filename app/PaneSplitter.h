// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSplitter>
#include <QSplitterHandle>

namespace telefilo {

// A splitter between a pane (the first widget) and the rest. The pane is
// resized live while the grip is dragged and snaps shut when dragged below
// one pixel; a click on the grip shuts the pane, or opens it again at
// kReopenedSize pixels.
class PaneSplitter : public QSplitter {
  Q_OBJECT

 public:
  static constexpr int kGripThickness = 8;
  static constexpr int kReopenedSize = 130;

  explicit PaneSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

  // Shuts the pane if it is open, opens it at kReopenedSize otherwise.
  void TogglePane();
  int PaneSize() const;

 protected:
  QSplitterHandle* createHandle() override;
};

// The grip: the handle's whole length; a click without a drag toggles the pane.
class PaneGrip : public QSplitterHandle {
  Q_OBJECT

 public:
  PaneGrip(Qt::Orientation orientation, PaneSplitter* parent);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  PaneSplitter* splitter_;
  QPoint pressedAt_;
  bool dragged_ = false;
};

}  // namespace telefilo
