// SPDX-License-Identifier: GPL-3.0-or-later
// "New folder" on the phone list: the name asked for and checked, the
// folder made in the phone's current folder and shown in the list.
#include <QApplication>
#include <QTest>

#include "TransferFixture.h"

namespace {

// Replaces the window's text input dialog with a handler that records each request and returns
// typed. A nullopt in typed stands for the user cancelling.
class NewFolderTest : public TransferWindowTest {
 protected:
  void SetUp() override {
    TransferWindowTest::SetUp();
    form->SetTextInputHandler([this](const telefilo::TextRequest& request) {
      requests.push_back(request);
      return typed;
    });
  }

  // Every request the window made, in order, for checking caption and label.
  std::vector<telefilo::TextRequest> requests;
  std::optional<QString> typed;
};

TEST_F(NewFolderTest, TheFolderIsMadeInThePhonesFolderAndShownSelected) {
  // Until the phone is connected, New folder is disabled.
  EXPECT_FALSE(form->btn_NewFolder->isEnabled());
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(form->btn_NewFolder->isEnabled());
  // Leading and trailing spaces are trimmed, so the folder made is "Holiday 2026".
  typed = QStringLiteral("  Holiday 2026 ");
  Click(form->btn_NewFolder);

  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].caption, "New folder");
  EXPECT_EQ(requests[0].label, "Name of the new folder:");
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  // root is the directory the simulated phone serves, so the folder appears on disk under it.
  EXPECT_TRUE(QFileInfo(root.filePath("Holiday 2026")).isDir());
  QTreeWidgetItem* row = PhoneRow("Holiday 2026");
  ASSERT_NE(row, nullptr);
  // The new row carries the folder image and is the only selected row.
  EXPECT_EQ(telefilo::ReportListView::ImageIndex(row), telefilo::kFolderImage);
  EXPECT_EQ(form->LV->selectedItems(), QList<QTreeWidgetItem*>{row});
  // The phone stayed in its folder.
  EXPECT_EQ(form->RemotePath(), "/");

  // In a sub-folder, and by its key.
  DoubleClick("Pictures");
  typed = QStringLiteral("Trip");
  // The window must be active and the list focused before the F7 key press reaches the command's
  // shortcut.
  QApplication::setActiveWindow(form);
  form->LV->setFocus();
  QTest::keyClick(form->LV, Qt::Key_F7);
  // The key press does not wait for the phone, so the test waits until the phone is idle before
  // looking.
  ASSERT_TRUE(WaitForPhone());
  EXPECT_TRUE(QFileInfo(root.filePath("Pictures/Trip")).isDir());
  EXPECT_NE(PhoneRow("Trip"), nullptr);
  // The list is still the sub-folder's, with its earlier entry sunset.jpg beside the new one.
  EXPECT_NE(PhoneRow("sunset.jpg"), nullptr);
  EXPECT_EQ(form->btn_NewFolder->toolTip(), "New folder (F7)");
}

TEST_F(NewFolderTest, ANameThatCannotBeAFolderIsRefusedWithItsMessage) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The phone's root, taken before the cases, must be unchanged after all of them.
  const QStringList before = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  const struct {
    const char* name;
    std::optional<QString> typed;
    const char* message;  // none: the user cancelled, nothing is said
  } cases[] = {
      {"cancelled", std::nullopt, nullptr},
      {"empty", QString(), "Type a name for the new folder."},
      {"spaces only", QStringLiteral("   "), "Type a name for the new folder."},
      {"a slash", QStringLiteral("a/b"), "A folder name cannot contain \"/\"."},
      {"dot", QStringLiteral("."), "\".\" cannot be the name of a folder."},
      {"dot dot", QStringLiteral(".."), "\"..\" cannot be the name of a folder."},
      {"too long", QString(256, QLatin1Char('x')),
       "A folder name can have at most 255 characters."},
      {"a folder the list shows, in other case", QStringLiteral("pictures"),
       "The phone's folder already holds \"pictures\". Choose another name."},
      {"a file the list shows", QStringLiteral("HELLO.TXT"),
       "The phone's folder already holds \"HELLO.TXT\". Choose another name."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // boxes and the phone's received packets are cleared each round, so every case is judged on
    // its own.
    boxes.clear();
    sim->ClearReceived();
    typed = c.typed;
    Click(form->btn_NewFolder);
    EXPECT_EQ(BoxTexts(), c.message ? QStringList{c.message} : QStringList{});
    if (c.message) {
      EXPECT_EQ(boxes[0].caption, "Telefilo");
      EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    }
    // The phone receives no packet: every one of these names is refused, or cancelled, before any
    // request is sent.
    EXPECT_EQ(AllPackets(), std::vector<Bytes>{});
  }
  EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
  // Exactly 255 characters is a name the phone takes.
  typed = QString(255, QLatin1Char('y'));
  boxes.clear();
  Click(form->btn_NewFolder);
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_NE(PhoneRow(QString(255, QLatin1Char('y'))), nullptr);
}

TEST_F(NewFolderTest, APhoneThatStaysInTheNewFolderBringsTheWindowToTheRoot) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  DoubleClick("Pictures");
  ASSERT_EQ(form->RemotePath(), "/Pictures");
  // The folder is made and entered; the way back out is refused.
  sim->AddFault(telefilo::sim::Fault::AnswerCode(0xC3).On(0x85).Skipping(1));
  typed = QStringLiteral("Trip");
  Click(form->btn_NewFolder);
  ASSERT_TRUE(WaitForPhone());
  EXPECT_TRUE(QFileInfo(root.filePath("Pictures/Trip")).isDir());
  EXPECT_FALSE(boxes.empty());
  // The list and the status bar's path match the phone again.
  EXPECT_EQ(form->RemotePath(), "/");
  EXPECT_NE(PhoneRow("hello.txt"), nullptr);
}

}  // namespace
