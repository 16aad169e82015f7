// SPDX-License-Identifier: GPL-3.0-or-later
// The lists' keys run their list's commands: Enter, Backspace, F5 and Delete
// on the phone list; F2 and F5 on the local list.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "TransferFixture.h"

namespace {

class KeysTest : public TransferWindowTest {
 protected:
  // A key pressed in `list`, which has the focus, as the user would.
  void Press(QWidget* list, Qt::Key key) {
    QApplication::setActiveWindow(form);
    list->setFocus();
    QTest::keyClick(list, key);
    ASSERT_TRUE(WaitForPhone());
  }
};

TEST_F(KeysTest, PhoneListKeysOpenGoUpRefreshAndDelete) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Select(form->LV, {"Pictures"});
  form->LV->setCurrentItem(PhoneRow("Pictures"));
  Press(form->LV, Qt::Key_Return);
  EXPECT_NE(PhoneRow("sunset.jpg"), nullptr) << "Enter opened the folder";

  Press(form->LV, Qt::Key_Backspace);
  EXPECT_NE(PhoneRow("hello.txt"), nullptr) << "Backspace went to the parent";

  sim->ClearReceived();
  Press(form->LV, Qt::Key_F5);
  EXPECT_EQ(sim->ReceivedPackets(), ListingRequests()) << "F5 listed the folder anew";

  form->LV->clearSelection();
  QTest::keyClick(form->LV, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(form->LV->selectedItems().size(), form->LV->topLevelItemCount()) << "Ctrl+A";

  answer = QMessageBox::Yes;
  Select(form->LV, {"hello.txt"});
  Press(form->LV, Qt::Key_Delete);
  ASSERT_EQ(BoxTexts(), QStringList{"Delete file(s) from remote device???"});
  EXPECT_FALSE(QFileInfo::exists(root.filePath("hello.txt")));
  EXPECT_EQ(PhoneRow("hello.txt"), nullptr);
}

TEST_F(KeysTest, LocalListKeysRenameAndRefresh) {
  WriteLocal("a.jpg", "a");
  form->RebuildLocalFileList();
  ASSERT_TRUE(SettleLocal());
  Select(form->FilesView, {"a.jpg"});
  form->FilesView->setCurrentItem(form->FilesView->topLevelItem(0));
  Press(form->FilesView, Qt::Key_F2);
  // The name's editor has the focus, in the list.
  QWidget* editor = QApplication::focusWidget();
  ASSERT_TRUE(qobject_cast<QLineEdit*>(editor)) << "F2 began a rename";
  EXPECT_TRUE(form->FilesView->isAncestorOf(editor));
  QTest::keyClick(editor, Qt::Key_Escape);

  WriteLocal("b.jpg", "b");
  Press(form->FilesView, Qt::Key_F5);
  ASSERT_TRUE(SettleLocal());
  EXPECT_EQ(form->FilesView->topLevelItemCount(), 2) << "F5 read the folder anew";
}

}  // namespace
