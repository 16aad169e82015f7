// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QTreeWidget>
#include <functional>

class QMimeData;

namespace telefilo {

// A tree or list whose drags and drops the window decides: what a drag of
// the selection carries, and whether and how data dropped on it is taken.
// Every drag and drop is a copy: nothing is ever moved away.
class DragDropTree : public QTreeWidget {
  Q_OBJECT

 public:
  explicit DragDropTree(QWidget* parent = nullptr);

  // Makes the data a drag of the selection carries; a null result starts no drag.
  using DragSource = std::function<QMimeData*()>;
  // Whether `data` may be dropped at `position` of the viewport; with no
  // position, whether it may be dropped somewhere in the view.
  using DropCheck = std::function<bool(const QMimeData& data, const QPoint* position)>;
  // Takes data dropped at `position`; runs only after the check said yes.
  using DropHandler = std::function<void(const QMimeData& data, const QPoint& position)>;

  void SetDragSource(DragSource source);
  void SetDropTarget(DropCheck check, DropHandler handler);

  // The data a drag of the current selection would carry, or null (the
  // caller owns it).
  QMimeData* DragData() const { return dragSource_ ? dragSource_() : nullptr; }

 protected:
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool Accepts(const QMimeData* data, const QPoint* position) const;

  DragSource dragSource_;
  DropCheck dropCheck_;
  DropHandler dropHandler_;
};

}  // namespace telefilo
