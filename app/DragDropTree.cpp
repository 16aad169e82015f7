// SPDX-License-Identifier: GPL-3.0-or-later
#include "DragDropTree.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

namespace telefilo {

DragDropTree::DragDropTree(QWidget* parent) : QTreeWidget(parent) {
  // Items are never moved within the view: only the window's own handlers
  // take part in a drag.
  setDragDropMode(QAbstractItemView::NoDragDrop);
}

void DragDropTree::SetDragSource(DragSource source) {
  dragSource_ = std::move(source);
  // A press on a selected row keeps the selection, so that several rows drag.
  setDragEnabled(static_cast<bool>(dragSource_));
}

void DragDropTree::SetDropTarget(DropCheck check, DropHandler handler) {
  dropCheck_ = std::move(check);
  dropHandler_ = std::move(handler);
  setAcceptDrops(static_cast<bool>(dropCheck_));
  viewport()->setAcceptDrops(static_cast<bool>(dropCheck_));
}

void DragDropTree::startDrag(Qt::DropActions) {
  QMimeData* data = DragData();
  if (!data) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

bool DragDropTree::Accepts(const QMimeData* data, const QPoint* position) const {
  return data && dropCheck_ && dropCheck_(*data, position);
}

void DragDropTree::dragEnterEvent(QDragEnterEvent* event) {
  // Moves come only after an accepted enter; each decides for the point
  // under the cursor.
  if ((event->possibleActions() & Qt::CopyAction) && Accepts(event->mimeData(), nullptr)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void DragDropTree::dragMoveEvent(QDragMoveEvent* event) {
  // The cursor says no where the data cannot go.
  const QPoint position = event->position().toPoint();
  if ((event->possibleActions() & Qt::CopyAction) && Accepts(event->mimeData(), &position)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void DragDropTree::dragLeaveEvent(QDragLeaveEvent* event) { event->accept(); }

void DragDropTree::dropEvent(QDropEvent* event) {
  const QPoint position = event->position().toPoint();
  if (!(event->possibleActions() & Qt::CopyAction) || !Accepts(event->mimeData(), &position)) {
    event->ignore();
    return;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  dropHandler_(*event->mimeData(), position);
}

}  // namespace telefilo
