// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar: the bars' own commands, and Help > About.
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>
#include <QToolBar>

#include "BuildInfo.h"
#include "WindowFixture.h"

namespace {

using telefilo::TMainForm;

// The fixture gives each test the main window as form and the message boxes it raised as boxes.
class MenuBarTest : public WindowTest {};

// Returns the menu's actions in order, with the separators dropped, so a menu can be compared with
// a plain list of commands however its groups are divided.
QList<QAction*> Entries(const QMenu* menu) {
  QList<QAction*> entries;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) entries.append(action);
  }
  return entries;
}

TEST_F(MenuBarTest, MenusHoldTheBarsOwnCommands) {
  // For each menu: its title, with the & that marks the mnemonic letter, and its entries in order.
  // The entries are compared as QAction pointers, so a menu passes only if it holds the bars' own
  // objects and not look-alikes.
  const struct {
    QMenu* menu;
    const char* title;
    QList<QAction*> commands;
  } menus[] = {
      {form->FileMenu,
       "&File",
       {form->btn_OpenPort, form->btn_OBEX_Connect, form->btn_OBEX_Disconnect, form->btn_Close}},
      {form->PhoneMenu,
       "&Phone",
       {form->btn_GotoRoot, form->btn_GotoParent, form->btn_Refresh, form->btn_DownloadFile,
        form->btn_DeleteFile, form->btn_NewFolder}},
      {form->LocalMenu,
       "&Local",
       {form->btn_UploadFile, form->btn_OpenFile, form->btn_RenameFile, form->btn_RefreshLocal,
        form->act_AllFiles}},
      {form->HelpMenu, "&Help", {form->act_About}},
  };
  QList<QAction*> shown;
  for (const auto& m : menus) {
    // Failures inside the loop are labelled with the menu's title.
    SCOPED_TRACE(m.title);
    ASSERT_NE(m.menu, nullptr);
    EXPECT_EQ(m.menu->title(), m.title);
    EXPECT_EQ(Entries(m.menu), m.commands);
    // Gathers every command the four menus show, for the check against the command table below.
    shown += m.commands;
    // A submenu sits in the menu bar through its menuAction, so this checks that MainMenu offers
    // the menu at all.
    EXPECT_TRUE(form->MainMenu->actions().contains(m.menu->menuAction()));
  }
  // Every command of the bars is in a menu, and each one is that command.
  for (QAction* command : form->Commands()) {
    // The command appears in some menu, and the next check puts it on one of the three bars as
    // well.
    EXPECT_TRUE(shown.contains(command)) << command->objectName().toStdString();
    EXPECT_TRUE(form->MainMenuBar->actions().contains(command) ||
                form->PhoneToolBar->actions().contains(command) ||
                form->LocalToolBar->actions().contains(command))
        << command->objectName().toStdString();
  }
  // One enabled flag serves bar and menu.
  form->btn_DeleteFile->setEnabled(true);
  // Index 4 once separators are dropped: GotoRoot 0, GotoParent 1, Refresh 2, DownloadFile 3,
  // DeleteFile 4.
  EXPECT_TRUE(Entries(form->PhoneMenu).at(4)->isEnabled());  // Delete
  // widgetForAction gives the tool button the bar made for the action. That button follows the
  // same enabled flag.
  EXPECT_TRUE(form->PhoneToolBar->widgetForAction(form->btn_DeleteFile)->isEnabled());
}

TEST_F(MenuBarTest, MenuBarSitsAboveTheMainBar) {
  // The window must be shown and its events handled before the layout gives the bars their
  // positions.
  form->show();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->MainMenu->isVisible());
  EXPECT_EQ(form->MainMenu->parentWidget(), form->MainMenuBar->parentWidget());
  // The main bar starts exactly where the menu bar ends. With a menu 30 pixels high, its y is 30.
  EXPECT_EQ(form->MainMenuBar->y(), form->MainMenu->height());
  // The central widget starts below the menu and at least 26 pixels further down. With a 30-pixel
  // menu, its y must be 56 or more.
  EXPECT_GE(form->centralWidget()->y(), form->MainMenu->height() + 26);
}

TEST_F(MenuBarTest, AboutNamesVersionLicenceAddressAndContact) {
  // trigger runs the About handler at once, so the box is already in boxes when the checks begin.
  form->act_About->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  const QString text = boxes[0].text;
  EXPECT_EQ(text, TMainForm::AboutText());
  EXPECT_EQ(boxes[0].caption, "About Telefilo");
  EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
  EXPECT_EQ(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  // "Telefilo " and the version macro are adjacent literals, so they join into one string at
  // compile time.
  for (const char* part : {"Telefilo " TELEFILO_EXPECTED_VERSION, "GPL-3.0-or-later",
                           TELEFILO_EXPECTED_HOMEPAGE, TELEFILO_EXPECTED_CONTACT}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
  }
  // The box shows its text as it is.
  EXPECT_FALSE(Qt::mightBeRichText(text));
}

}  // namespace
