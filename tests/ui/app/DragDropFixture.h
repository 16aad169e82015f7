// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <memory>

#include "DragDropTree.h"
#include "TransferFixture.h"

// The transfer window with drags over its lists, sent to their viewports as
// a desktop's drag would send them.
class DragDropWindowTest : public TransferWindowTest {
 protected:
  // Drags `data` over `view` to `at` (the viewport's middle if none): true
  // when the view takes it there, as the cursor shows. A drag the view
  // takes is dropped when `drop`, and the command it starts is waited for.
  bool DragOnto(QAbstractItemView* view, const QMimeData& data, bool drop,
                std::optional<QPoint> at = std::nullopt) {
    QWidget* viewport = view->viewport();
    const QPoint point = at.value_or(viewport->rect().center());
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted()) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(viewport, &leave);
      return false;
    }
    EXPECT_EQ(move.dropAction(), Qt::CopyAction);
    if (!drop) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(viewport, &leave);
      return true;
    }
    QDropEvent dropped(QPointF(point), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
    EXPECT_EQ(dropped.dropAction(), Qt::CopyAction);
    // The drop's command starts once the drag is over.
    QCoreApplication::processEvents();
    EXPECT_TRUE(WaitForPhone());
    return true;
  }

  // What a drag of `list`'s selection carries.
  static std::unique_ptr<QMimeData> DragOf(telefilo::DragDropTree* list) {
    return std::unique_ptr<QMimeData>(list->DragData());
  }

  // The tree's node of `path` below the local folder's node, expanded
  // and read down to it.
  QTreeWidgetItem* LocalNode(const QString& relative) {
    QTreeWidgetItem* node = form->TV->currentItem();
    for (const QString& part : relative.split('/', Qt::SkipEmptyParts)) {
      node->setExpanded(true);
      EXPECT_TRUE(SettleLocal());
      QTreeWidgetItem* found = nullptr;
      for (int i = 0; i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == part) found = node->child(i);
      }
      if (!found) return nullptr;
      node = found;
    }
    form->TV->scrollToItem(node);
    return node;
  }

  QPoint NodePoint(QTreeWidgetItem* node) const { return form->TV->visualItemRect(node).center(); }
};
