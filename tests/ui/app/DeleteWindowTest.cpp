// SPDX-License-Identifier: GPL-3.0-or-later
// Delete from the window: one question, then the selected phone files from
// the bottom of the list upwards.
#include "TransferFixture.h"

namespace {

// Each test here begins after Connect() has succeeded. A fatal failure inside it ends SetUp, and
// the test body is then skipped.
class DeleteWindowTest : public TransferWindowTest {
 protected:
  void SetUp() override {
    TransferWindowTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Connect());
  }
};

TEST_F(DeleteWindowTest, DeletesBottomUpAfterOneQuestionThenListsAnew) {
  // Selected in another order than the list's.
  Select(form->LV, {"Zebra.gif", "apple.jpg", "hello.txt"});
  // The fixture's box handler gives this reply to the single question, so it has to be set before
  // the click.
  answer = QMessageBox::Yes;
  Click(form->btn_DeleteFile);

  ASSERT_EQ(boxes.size(), 1u) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(boxes[0].text, "Delete file(s) from remote device???");
  EXPECT_EQ(boxes[0].caption, "Telefilo");
  EXPECT_EQ(boxes[0].icon, QMessageBox::Question);
  EXPECT_EQ(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(boxes[0].owner, nullptr);

  // Deletes go in list order from the bottom up (Zebra.gif, hello.txt, apple.jpg), not in
  // selection order. The listing requests follow because the phone list is read again afterwards.
  std::vector<Bytes> expected = {NamedRequest(0x82, "Zebra.gif"), NamedRequest(0x82, "hello.txt"),
                                 NamedRequest(0x82, "apple.jpg")};
  for (const Bytes& packet : ListingRequests()) expected.push_back(packet);
  EXPECT_EQ(AllPackets(), expected);
  // Seven rows minus the three deleted leaves these four.
  EXPECT_EQ(form->LV->Captions(),
            (QStringList{"\u00C4pfel.mp3", "movie.3gp", "Pictures", "Ring tones"}));
  EXPECT_FALSE(QFile::exists(root.filePath("apple.jpg")));
  EXPECT_FALSE(QFile::exists(root.filePath("Zebra.gif")));
  // No progress window for a delete; the main window stayed usable.
  EXPECT_EQ(progress->StaticText4->text(), "n/a");
  EXPECT_TRUE(form->isEnabled());
}

TEST_F(DeleteWindowTest, AnswerNoSendsNothing) {
  Select(form->LV, {"apple.jpg"});
  answer = QMessageBox::No;
  Click(form->btn_DeleteFile);
  EXPECT_EQ(boxes.size(), 1u);
  // A 50 ms wait for any packet proves that the No answer sent nothing.
  EXPECT_FALSE(sim->WaitForPackets(1, std::chrono::milliseconds(50)));
  EXPECT_EQ(form->LV->topLevelItemCount(), 7);
  EXPECT_TRUE(QFile::exists(root.filePath("apple.jpg")));
}

TEST_F(DeleteWindowTest, SecondOfThreeRefusedLeavesItAndTheRowAboveWithoutRefresh) {
  // The fault answers hello.txt's delete with 0xC3. Deleting stops there, so apple.jpg above it is
  // never requested and no new listing follows.
  sim->AddFault(telefilo::sim::Fault::AnswerCode(0xC3).On(0x82).Named("hello.txt"));
  Select(form->LV, {"apple.jpg", "hello.txt", "Zebra.gif"});
  answer = QMessageBox::Yes;
  Click(form->btn_DeleteFile);

  ASSERT_EQ(boxes.size(), 2u) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(boxes[1].text, telefilo::ResponseCodeMessage(0xC3));
  EXPECT_EQ(boxes[1].caption, QString());
  // This error box is owned by the form, while the question box has no owner.
  EXPECT_EQ(boxes[1].owner, form.data());
  // The lowest row is gone at once; the refused one and the one above stay.
  EXPECT_EQ(AllPackets(),
            (std::vector<Bytes>{NamedRequest(0x82, "Zebra.gif"), NamedRequest(0x82, "hello.txt")}));
  const QStringList captions = form->LV->Captions();
  EXPECT_FALSE(captions.contains("Zebra.gif"));
  EXPECT_TRUE(captions.contains("hello.txt"));
  EXPECT_TRUE(captions.contains("apple.jpg"));
  // Seven rows minus Zebra.gif gives six.
  EXPECT_EQ(captions.size(), 6);
  EXPECT_TRUE(QFile::exists(root.filePath("hello.txt")));
}

TEST_F(DeleteWindowTest, FailedCheckShowsItsMessageAndSendsNothing) {
  const struct {
    const char* name;
    QStringList selected;
    const char* message;
  } cases[] = {
      {"nothing selected", {}, "Nothing selected."},
      // Only the first selected row counts.
      {"folder first", {"Pictures", "Zebra.gif"}, "Folder deleting not supported."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Select(form->LV, c.selected);
    // Clearing per case means only this case's message is counted. The slot is called directly
    // instead of clicking.
    boxes.clear();
    form->btn_DeleteFileClick();
    ASSERT_TRUE(WaitForPhone());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].caption, "Telefilo");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].owner, nullptr);
    // Each check fails before any packet is built, so nothing reaches the phone.
    EXPECT_FALSE(sim->WaitForPackets(1, std::chrono::milliseconds(50)));
    EXPECT_EQ(form->LV->topLevelItemCount(), 7);
  }
  // Not connected: the rows of a phone list that is gone.
  Click(form->btn_OBEX_Disconnect);
  // The disconnect empties the phone list. This stale row lets the selection check pass so that
  // the connection check is reached.
  form->LV->AddRow("apple.jpg", {"4", "01.01.2024 00:00:00"}, 1);
  Select(form->LV, {"apple.jpg"});
  boxes.clear();
  // Clearing drops the disconnect's own packets, so the wait below sees only new traffic.
  sim->ClearReceived();
  form->btn_DeleteFileClick();
  ASSERT_TRUE(WaitForPhone());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No connection with phone.");
  EXPECT_FALSE(sim->WaitForPackets(1, std::chrono::milliseconds(50)));
}

}  // namespace
