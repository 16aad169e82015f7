// SPDX-License-Identifier: GPL-3.0-or-later
// Every command: caption and hint, image, state at start; the bars and the
// context menus that show them.
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "ImageLists.h"
#include "WindowFixture.h"

using telefilo::TMainForm;

namespace {

// One row per command, in the order form->Commands() returns them; image is an index into
// ToolBarImageList.
struct CommandRow {
  const char* name;
  const char* caption;
  int image;
  bool enabledAtStart;
};

// Only Refresh (local) and Close are enabled at start. The two Refresh commands share caption and
// image 5 but are separate actions; every image index from 0 to 12 is used.
const CommandRow kCommandTable[] = {
    {"btn_OpenPort", "Open port", 8, false},
    {"btn_OBEX_Connect", "OBEX Connect", 9, false},
    {"btn_OBEX_Disconnect", "OBEX Disconnect", 10, false},
    {"btn_GotoRoot", "Root", 6, false},
    {"btn_GotoParent", "Parent", 7, false},
    {"btn_Refresh", "Refresh", 5, false},
    {"btn_DownloadFile", "Download", 2, false},
    {"btn_DeleteFile", "Delete", 0, false},
    {"btn_NewFolder", "New folder", 12, false},
    {"btn_OpenFile", "Open", 4, false},
    {"btn_RefreshLocal", "Refresh", 5, true},
    {"btn_RenameFile", "Rename", 3, false},
    {"btn_UploadFile", "Upload", 1, false},
    {"btn_Close", "Close", 11, true},
};

// A bar's or menu's entries: the command's name, "|" for a group separator.
QStringList Entries(const QList<QAction*>& actions) {
  QStringList entries;
  for (QAction* action : actions) {
    if (action->isSeparator()) {
      entries.append(QStringLiteral("|"));
    } else if (auto* widgetAction = qobject_cast<QWidgetAction*>(action)) {
      entries.append(widgetAction->defaultWidget()->objectName());
    } else {
      entries.append(action->objectName());
    }
  }
  return entries;
}

class CommandTableTest : public WindowTest {};

// The key each command names in its hint. value() gives an empty string for the others, e.g.
// btn_Close's hint is just "Close", while btn_Refresh's is "Refresh (F5)".
const QMap<QString, QString> kKeys = {
    {"btn_GotoParent", "Backspace"}, {"btn_Refresh", "F5"},     {"btn_DeleteFile", "Del"},
    {"btn_NewFolder", "F7"},         {"btn_OpenFile", "Enter"}, {"btn_RefreshLocal", "F5"},
    {"btn_RenameFile", "F2"},
};

TEST_F(CommandTableTest, EveryCommandHasItsCaptionHintImageAndStartState) {
  const QList<QAction*> commands = form->Commands();
  // Sizes must match first, since the loop indexes both by the table's position.
  ASSERT_EQ(commands.size(), std::size(kCommandTable));
  for (std::size_t i = 0; i < std::size(kCommandTable); ++i) {
    const CommandRow& row = kCommandTable[i];
    QAction* command = commands[static_cast<qsizetype>(i)];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(command->objectName(), QString::fromLatin1(row.name));
    EXPECT_EQ(command->text(), QString::fromUtf8(row.caption));
    // The hint is the caption, with the key of the command where it has one.
    const QString key = kKeys.value(QString::fromLatin1(row.name));
    // Worked: btn_DeleteFile gives "Delete (Del)", btn_Upload gives "Upload". The key only shows
    // in the hint; the action's own shortcut stays empty.
    EXPECT_EQ(command->toolTip(), key.isEmpty()
                                      ? QString::fromUtf8(row.caption)
                                      : QString::fromUtf8(row.caption) + " (" + key + ")");
    EXPECT_EQ(command->statusTip(), QString::fromUtf8(row.caption));
    EXPECT_EQ(command->property("imageIndex").toInt(), row.image);
    // Same cacheKey means the action holds the very icon from the image list at that index, not
    // merely one that looks alike.
    EXPECT_EQ(command->icon().cacheKey(), telefilo::ToolBarImageList()[row.image].cacheKey());
    EXPECT_EQ(command->isEnabled(), row.enabledAtStart);
    EXPECT_TRUE(command->shortcut().isEmpty());
  }
}

TEST_F(CommandTableTest, PortBoxStartsDisabledWithoutSelectionAndItsCaptionBeforeIt) {
  EXPECT_FALSE(form->COM_Ports->isEnabled());
  // -1 means nothing is selected; with no items, the label's text serves as the box's tooltip as
  // well.
  EXPECT_EQ(form->COM_Ports->currentIndex(), -1);
  EXPECT_EQ(form->COM_Ports->count(), 0);
  EXPECT_EQ(form->COM_PortsLabel->text(), QStringLiteral("USB/BT modem port:"));
  EXPECT_EQ(form->COM_Ports->toolTip(), QStringLiteral("USB/BT modem port:"));
  auto* layout = form->COM_PortsBox->layout();
  // The box's layout holds just the caption and then the combo, in that order.
  ASSERT_EQ(layout->count(), 2);
  EXPECT_EQ(layout->itemAt(0)->widget(), form->COM_PortsLabel);
  EXPECT_EQ(layout->itemAt(1)->widget(), form->COM_Ports);
  EXPECT_EQ(form->COM_Ports->width(), 75);
}

TEST_F(CommandTableTest, BarsAndMenusShowTheSameCommandsInTheirGroups) {
  struct Expected {
    QString caption;
    QList<QAction*> actions;
    QStringList entries;
  };
  const QStringList phoneEntries = {"btn_Refresh",
                                    "|",
                                    "btn_GotoRoot",
                                    "btn_GotoParent",
                                    "|",
                                    "btn_DownloadFile",
                                    "btn_DeleteFile",
                                    "btn_NewFolder"};
  const QStringList localEntries = {"btn_RefreshLocal", "|", "btn_OpenFile",
                                    "btn_RenameFile",   "|", "btn_UploadFile"};
  // The main bar holds the port box and Open port, then the two OBEX commands, then Close, with
  // separators between the groups.
  const Expected expected[] = {
      {"Main menu",
       form->MainMenuBar->actions(),
       {"COM_PortsBox", "btn_OpenPort", "|", "btn_OBEX_Connect", "btn_OBEX_Disconnect", "|",
        "btn_Close"}},
      {"Phone toolbar", form->PhoneToolBar->actions(), phoneEntries},
      {"Local toolbar", form->LocalToolBar->actions(), localEntries},
  };
  for (const Expected& bar : expected)
    EXPECT_EQ(Entries(bar.actions), bar.entries) << bar.caption.toStdString();
  EXPECT_EQ(form->MainMenuBar->windowTitle(), QStringLiteral("Main menu"));
  EXPECT_EQ(form->PhoneToolBar->windowTitle(), QStringLiteral("Phone toolbar"));
  EXPECT_EQ(form->LocalToolBar->windowTitle(), QStringLiteral("Local toolbar"));

  // Each context menu lists exactly its bar's commands and separators.
  EXPECT_EQ(Entries(form->RemotePopupMenu->actions()), phoneEntries);
  EXPECT_EQ(Entries(form->LocalPopupMenu->actions()), localEntries);
  // One object per command: the menus hold the bars' own actions.
  for (QAction* action : form->RemotePopupMenu->actions()) {
    if (!action->isSeparator()) {
      // contains compares pointers, so this proves the menus hold the same QAction objects as the
      // bars, and one enabled state shows in both.
      EXPECT_TRUE(form->PhoneToolBar->actions().contains(action));
    }
  }
  for (QAction* action : form->LocalPopupMenu->actions()) {
    if (!action->isSeparator()) {
      EXPECT_TRUE(form->LocalToolBar->actions().contains(action));
    }
  }
  // The two Refresh commands share caption and image but must stay distinct, one per side.
  EXPECT_NE(form->btn_Refresh, form->btn_RefreshLocal);
}

TEST_F(CommandTableTest, BarsShowImageAndCaptionAndCannotBeCustomised) {
  for (QToolBar* bar : {form->PhoneToolBar, form->LocalToolBar}) {
    SCOPED_TRACE(bar->windowTitle().toStdString());
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_FALSE(bar->isMovable());
    EXPECT_FALSE(bar->isFloatable());
    EXPECT_EQ(bar->iconSize(), QSize(16, 16));
  }
  for (QAction* command : form->MainMenuBar->actions()) {
    // Looked up before the skip; separators and the port box's widget action have no tool button
    // to check.
    auto* button = qobject_cast<QToolButton*>(form->MainMenuBar->widgetForAction(command));
    if (command->isSeparator() || qobject_cast<QWidgetAction*>(command)) continue;
    SCOPED_TRACE(command->objectName().toStdString());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->defaultAction(), command);
    EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(button->iconSize(), QSize(16, 16));
  }
  // No menu to hide or show the bars.
  QMenu* barMenu = static_cast<QMainWindow*>(form.data())->createPopupMenu();
  EXPECT_EQ(barMenu, nullptr);
}

TEST_F(CommandTableTest, ImageListsHoldTheirPicturesInOrder) {
  // Sizes of the three lists: 13 tool bar images, one for each index the command table uses.
  EXPECT_EQ(telefilo::ToolBarImageList().size(), 13);
  EXPECT_EQ(telefilo::TreeImageList().size(), 5);
  EXPECT_EQ(telefilo::FileTypesImageList().size(), 6);
  for (const auto* list : {&telefilo::ToolBarImageList(), &telefilo::TreeImageList(),
                           &telefilo::FileTypesImageList()}) {
    for (const QIcon& icon : *list) {
      const QImage image = icon.pixmap(QSize(16, 16)).toImage();
      ASSERT_EQ(image.size(), QSize(16, 16));
      // Something is drawn: not every pixel is transparent.
      bool drawn = false;
      // Scans the 16x16 image and stops at the first pixel with any alpha.
      for (int y = 0; y < 16 && !drawn; ++y)
        for (int x = 0; x < 16 && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) > 0;
      EXPECT_TRUE(drawn);
    }
  }
  // Every picture is a different one.
  QSet<QByteArray> seen;
  for (const QIcon& icon : telefilo::ToolBarImageList()) {
    const QImage image = icon.pixmap(QSize(16, 16)).toImage();
    // Each picture is keyed by its raw pixel bytes; 13 distinct keys means no two tool bar
    // pictures are alike.
    seen.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
  }
  EXPECT_EQ(seen.size(), 13);
}

}  // namespace
