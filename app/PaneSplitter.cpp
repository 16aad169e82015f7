// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaneSplitter.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace telefilo {

PaneSplitter::PaneSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
  setHandleWidth(kGripThickness);
  setOpaqueResize(true);
  // Lets the pane shrink to zero, the shut state that TogglePane and PaneSize test for.
  setChildrenCollapsible(true);
}

int PaneSplitter::PaneSize() const {
  const QList<int> all = sizes();
  // 0 when there are no widgets, or when the pane is shut.
  return all.isEmpty() ? 0 : all.first();
}

void PaneSplitter::TogglePane() {
  QList<int> all = sizes();
  // With fewer than two widgets there is nothing to give the pane's space to.
  if (all.size() < 2) return;
  const int total = all[0] + all[1];
  if (all[0] > 0) {
    // For example, sizes {200, 600} become {0, 800}.
    all = {0, total};
  } else {
    // From {0, 800} the pane reopens at min(130, 800) = 130, giving {130, 670}. With a total of 90
    // the result is {90, 0}.
    const int opened = qMin(kReopenedSize, total);
    all = {opened, total - opened};
  }
  setSizes(all);
}

QSplitterHandle* PaneSplitter::createHandle() { return new PaneGrip(orientation(), this); }

PaneGrip::PaneGrip(Qt::Orientation orientation, PaneSplitter* parent)
    : QSplitterHandle(orientation, parent), splitter_(parent) {}

void PaneGrip::mousePressEvent(QMouseEvent* event) {
  pressedAt_ = event->globalPosition().toPoint();
  // Reset on each press, so only movement after this press counts as a drag.
  dragged_ = false;
  QSplitterHandle::mousePressEvent(event);
}

void PaneGrip::mouseMoveEvent(QMouseEvent* event) {
  // Distance is measured from the press point in screen coordinates, so a movement within the
  // start-drag distance still counts as a click.
  if ((event->globalPosition().toPoint() - pressedAt_).manhattanLength() >=
      QApplication::startDragDistance()) {
    dragged_ = true;
  }
  QSplitterHandle::mouseMoveEvent(event);
}

void PaneGrip::mouseReleaseEvent(QMouseEvent* event) {
  QSplitterHandle::mouseReleaseEvent(event);
  // Only a left-button release without a drag toggles the pane.
  if (event->button() == Qt::LeftButton && !dragged_) splitter_->TogglePane();
}

void PaneGrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Button));
  // A short row of dots in the middle marks the grip.
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette().color(QPalette::Mid));
  const bool across = orientation() == Qt::Horizontal;
  const QPoint centre = rect().center();
  // Draws seven 2×2 dots, 4 px apart, running along the handle's length.
  for (int i = -3; i <= 3; ++i) {
    const QPoint dot = across ? QPoint(centre.x() - 1, centre.y() + i * 4)
                              : QPoint(centre.x() + i * 4, centre.y() - 1);
    painter.drawRect(QRect(dot, QSize(2, 2)));
  }
}

}  // namespace telefilo
