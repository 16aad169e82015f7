// SPDX-License-Identifier: GPL-3.0-or-later
// The context menus: opened by a request anywhere in their list, showing the
// bars' enabled states; the tree's holds its own command.
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QToolBar>

#include "WindowFixture.h"

namespace {

class ContextMenuTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    form->show();
    QCoreApplication::processEvents();
  }

  // A right click at `position` of the list's viewport.
  static void RightClick(QAbstractItemView* list, QPoint position) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                            list->viewport()->mapToGlobal(position));
    QCoreApplication::sendEvent(list->viewport(), &event);
  }

  // Each command's state in the menu and on the bar must agree.
  static void ExpectSameStates(QMenu* menu, QToolBar* bar) {
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      QWidget* button = bar->widgetForAction(action);
      ASSERT_NE(button, nullptr) << action->objectName().toStdString();
      EXPECT_EQ(menu->actionGeometry(action).isValid(), true);
      EXPECT_EQ(action->isEnabled(), button->isEnabled()) << action->objectName().toStdString();
    }
  }
};

TEST_F(ContextMenuTest, RightClickInAnEmptyAreaOpensTheListsMenu) {
  const struct {
    telefilo::ReportListView* list;
    QMenu* menu;
    QMenu* other;
  } lists[] = {{form->LV, form->RemotePopupMenu, form->LocalPopupMenu},
               {form->FilesView, form->LocalPopupMenu, form->RemotePopupMenu}};
  for (const auto& entry : lists) {
    SCOPED_TRACE(entry.list->objectName().toStdString());
    ASSERT_EQ(entry.list->topLevelItemCount(), 0);
    RightClick(entry.list, entry.list->viewport()->rect().center());
    EXPECT_TRUE(entry.menu->isVisible());
    EXPECT_FALSE(entry.other->isVisible());
    entry.menu->hide();
  }
}

TEST_F(ContextMenuTest, MenusShowTheBarsEnabledStates) {
  // States at start, then with a connection and selected rows on both sides.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      form->link().state.IsConnected = true;
      form->btn_Refresh->setEnabled(true);
      form->LV->AddRow(QStringLiteral("a.jpg"), {"1", ""}, 1)->setSelected(true);
      AddLocalRows({"x.jpg"})[0]->setSelected(true);
    }
    RightClick(form->LV, QPoint(5, 5));
    ASSERT_TRUE(form->RemotePopupMenu->isVisible());
    ExpectSameStates(form->RemotePopupMenu, form->PhoneToolBar);
    form->RemotePopupMenu->hide();
    RightClick(form->FilesView, QPoint(5, 5));
    ASSERT_TRUE(form->LocalPopupMenu->isVisible());
    ExpectSameStates(form->LocalPopupMenu, form->LocalToolBar);
    form->LocalPopupMenu->hide();
  }
  EXPECT_TRUE(form->btn_DownloadFile->isEnabled());
  EXPECT_TRUE(form->btn_UploadFile->isEnabled());
}

TEST_F(ContextMenuTest, RightClickOnTheTreeSelectsTheNodeAndOpensTheTreesMenu) {
  auto* first = new QTreeWidgetItem(form->TV, {QStringLiteral("Desktop")});
  auto* second = new QTreeWidgetItem(form->TV, {QStringLiteral("Disk /")});
  form->TV->setCurrentItem(first);
  const QPoint at = form->TV->visualItemRect(second).center();
  QTest::mouseClick(form->TV->viewport(), Qt::RightButton, {}, at);
  RightClick(form->TV, at);
  EXPECT_EQ(form->TV->currentItem(), second);
  EXPECT_TRUE(second->isSelected());
  EXPECT_FALSE(form->RemotePopupMenu->isVisible());
  EXPECT_FALSE(form->LocalPopupMenu->isVisible());
  // Its one command sends the node's folder; without a session it is off.
  EXPECT_TRUE(form->TreePopupMenu->isVisible());
  EXPECT_EQ(form->TreePopupMenu->actions(), QList<QAction*>{form->act_UploadFolder});
  EXPECT_EQ(form->act_UploadFolder->text(), "Upload folder");
  EXPECT_FALSE(form->act_UploadFolder->isEnabled());
}

}  // namespace
