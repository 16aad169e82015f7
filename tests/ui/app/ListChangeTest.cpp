// SPDX-License-Identifier: GPL-3.0-or-later
// LVChange and FilesViewChange: the selection rules, and the two places where
// a change of the connection does not re-evaluate them.
#include "WindowFixture.h"

namespace {

// Tests which commands the phone list (LV) and the local list (FilesView) enable, driven by a
// table of cases. Each case gives the connection state, how many of three rows are selected, and
// whether the transfer commands and the local Open and Rename commands should be on. Rows are
// selected one at a time, so every change runs the list's handler and the buttons show the result
// of the last change. The last two tests show that connecting and disconnecting do not run these
// rules again: the buttons keep their old state until the list's selection next changes.
struct SelectionCase {
  bool connected;
  int selected;  // rows selected out of three
  bool transfer; // Download and Delete (phone list) / Upload (local list)
  bool local;    // Open and Rename
};

// Transfer needs both a connection and at least one selected row, while Open and Rename need only
// a selection. So the unconnected cases with one or three rows turn on the local commands but not
// transfer.
const SelectionCase kCases[] = {
    {false, 0, false, false}, {false, 1, false, true}, {false, 3, false, true},
    {true, 0, false, false},  {true, 1, true, true},   {true, 2, true, true},
    {true, 3, true, true},
};

class ListChangeTest : public WindowTest {
 protected:
  // The cases select the first N rows, so the order of these three names sets which rows are
  // chosen; each row gets size text "1" and picture index 0.
  QList<QTreeWidgetItem*> AddPhoneRows() {
    QList<QTreeWidgetItem*> rows;
    for (const char* name : {"a.jpg", "b.gif", "Music"}) {
      rows.append(form->LV->AddRow(QString::fromLatin1(name), {"1", ""}, 0));
    }
    return rows;
  }
};

TEST_F(ListChangeTest, PhoneListSelectionDecidesDownloadAndDelete) {
  for (const SelectionCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "connected " << c.connected << ", " << c.selected << " selected");
    form->LV->clear();
    // IsConnected is set directly, with no port open, so each case picks its own state before any
    // selection change reads it.
    form->link().state.IsConnected = c.connected;
    const auto rows = AddPhoneRows();
    for (int i = 0; i < c.selected; ++i) rows[i]->setSelected(true);
    EXPECT_EQ(form->btn_DownloadFile->isEnabled(), c.transfer);
    EXPECT_EQ(form->btn_DeleteFile->isEnabled(), c.transfer);
    // The phone list leaves the local commands alone.
    EXPECT_FALSE(form->btn_UploadFile->isEnabled());
    EXPECT_FALSE(form->btn_OpenFile->isEnabled());
  }
}

TEST_F(ListChangeTest, LocalListSelectionDecidesUploadOpenAndRename) {
  for (const SelectionCase& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "connected " << c.connected << ", " << c.selected << " selected");
    form->FilesView->clear();
    form->link().state.IsConnected = c.connected;
    const auto rows = AddLocalRows({"x.jpg", "y.mp3", "z.3gp"});
    for (int i = 0; i < c.selected; ++i) rows[i]->setSelected(true);
    EXPECT_EQ(form->btn_UploadFile->isEnabled(), c.transfer);
    EXPECT_EQ(form->btn_OpenFile->isEnabled(), c.local);
    EXPECT_EQ(form->btn_RenameFile->isEnabled(), c.local);
    EXPECT_FALSE(form->btn_DownloadFile->isEnabled());
  }
}

TEST_F(ListChangeTest, DeselectingAllRowsDisablesTheFileCommands) {
  form->link().state.IsConnected = true;
  const auto phoneRows = AddPhoneRows();
  const auto localRows = AddLocalRows({"x.jpg", "y.mp3"});
  form->LV->selectAll();
  form->FilesView->selectAll();
  ASSERT_TRUE(form->btn_DownloadFile->isEnabled());
  ASSERT_TRUE(form->btn_UploadFile->isEnabled());
  // Clearing a selection counts as a change to zero rows, so it must turn the commands off just as
  // the zero-row cases do.
  form->LV->clearSelection();
  form->FilesView->clearSelection();
  for (QAction* command : {form->btn_DownloadFile, form->btn_DeleteFile, form->btn_UploadFile,
                           form->btn_OpenFile, form->btn_RenameFile}) {
    EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
  }
}

class ConnectionChangeTest : public PhoneWindowTest {};

TEST_F(ConnectionChangeTest, ConnectDoesNotEnableUploadUntilTheLocalListChanges) {
  const auto rows = AddLocalRows({"x.jpg", "y.mp3"});
  rows[0]->setSelected(true);
  ASSERT_FALSE(form->btn_UploadFile->isEnabled());
  ASSERT_TRUE(form->btn_OpenFile->isEnabled());

  // Connecting changes IsConnected but does not run the local list's handler, so Upload keeps the
  // state it had while unconnected.
  Connect();
  EXPECT_FALSE(form->btn_UploadFile->isEnabled());
  EXPECT_TRUE(form->btn_OpenFile->isEnabled());

  rows[1]->setSelected(true);  // the next change, e.g. a click on a row
  // Only this selection change makes the local rule see the connection, and so Upload turns on.
  EXPECT_TRUE(form->btn_UploadFile->isEnabled());
}

TEST_F(ConnectionChangeTest, DisconnectLeavesUploadDownloadAndDeleteAsTheyWere) {
  Connect();
  const auto localRows = AddLocalRows({"x.jpg"});
  localRows[0]->setSelected(true);
  QTreeWidgetItem* phoneRow = PhoneRow(QStringLiteral("apple.jpg"));
  ASSERT_NE(phoneRow, nullptr);
  phoneRow->setSelected(true);
  ASSERT_TRUE(form->btn_UploadFile->isEnabled());
  ASSERT_TRUE(form->btn_DownloadFile->isEnabled());

  // Disconnecting empties the phone list, yet Upload, Download and Delete all stay as they were
  // while connected.
  Click(form->btn_OBEX_Disconnect);
  ASSERT_FALSE(form->link().state.IsConnected);
  EXPECT_EQ(form->LV->topLevelItemCount(), 0);
  EXPECT_TRUE(form->btn_UploadFile->isEnabled());
  EXPECT_TRUE(form->btn_DownloadFile->isEnabled());
  EXPECT_TRUE(form->btn_DeleteFile->isEnabled());

  // Deselecting and then reselecting makes a real change: the rule now sees no connection, so
  // Upload turns off while Open stays on.
  localRows[0]->setSelected(false);
  localRows[0]->setSelected(true);
  EXPECT_FALSE(form->btn_UploadFile->isEnabled());
  EXPECT_TRUE(form->btn_OpenFile->isEnabled());
}

}  // namespace
