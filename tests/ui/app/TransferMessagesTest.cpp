// SPDX-License-Identifier: GPL-3.0-or-later
// Messages while the progress window is shown: they must stay answerable
// although the progress window keeps the main window disabled.
#include "RealBoxes.h"
#include "TransferFixture.h"

namespace {

// The main window and the progress window wired together as at start-up;
// the boxes are the real ones.
class TransferMessagesTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    progress = std::make_unique<telefilo::TProgressForm>();
    form->SetProgressForm(progress.get());
    form->SetMessageBoxHandler({});
    form->show();
  }

  void TearDown() override {
    progress->hide();
    WindowTest::TearDown();
    progress.reset();
  }

  std::unique_ptr<telefilo::TProgressForm> progress;
};

TEST_F(TransferMessagesTest, LinkMessageDuringATransferBelongsToTheProgressWindow) {
  progress->show();
  ASSERT_FALSE(form->isEnabled());
  BoxAnswerer user;
  form->ShowLinkMessage(QStringLiteral("Not Found"));
  ASSERT_EQ(user.seen.size(), 1);
  EXPECT_EQ(user.seen[0].text, QStringLiteral("Not Found"));
  EXPECT_EQ(user.seen[0].parent, progress.get());
  EXPECT_EQ(user.seen[0].transientParent, progress->windowHandle());
  EXPECT_TRUE(user.seen[0].enabled);
  EXPECT_TRUE(user.seen[0].onTop);
  EXPECT_TRUE(user.seen[0].closedByClick);
  // The transfer goes on under the progress window.
  EXPECT_TRUE(progress->isVisible());
  EXPECT_FALSE(form->isEnabled());
}

TEST_F(TransferMessagesTest, LinkMessageOutsideATransferBelongsToTheMainWindow) {
  BoxAnswerer user;
  form->ShowLinkMessage(QStringLiteral("Not Found"));
  ASSERT_EQ(user.seen.size(), 1);
  EXPECT_EQ(user.seen[0].parent, form.data());
  EXPECT_EQ(user.seen[0].transientParent, form->windowHandle());
  EXPECT_TRUE(user.seen[0].enabled);
  EXPECT_FALSE(user.seen[0].onTop);
  EXPECT_TRUE(user.seen[0].closedByClick);
}

TEST_F(TransferMessagesTest, QuestionDuringATransferOpensOnTopOfTheProgressWindow) {
  progress->show();
  BoxAnswerer user(QMessageBox::Yes);
  EXPECT_TRUE(form->AskCommandQuestion(QStringLiteral("Truncate?")));
  ASSERT_EQ(user.seen.size(), 1);
  EXPECT_EQ(user.seen[0].parent, nullptr);  // the application's own question
  EXPECT_TRUE(user.seen[0].enabled);
  EXPECT_TRUE(user.seen[0].onTop);
  EXPECT_TRUE(user.seen[0].closedByClick);
}

// The same during a real download.
class MessagesDuringABatchTest : public TransferWindowTest {};

TEST_F(MessagesDuringABatchTest, RefusedFileIsReportedOnTopOfTheProgressWindowAndTheBatchGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_TRUE(QFile::remove(root.filePath("apple.jpg")));  // gone since the listing
  Select(form->LV, {"apple.jpg", "hello.txt"});
  form->SetMessageBoxHandler({});
  BoxAnswerer user;
  user.SetInspect([this] { return progress->isVisible() ? "progress shown" : "progress hidden"; });
  Click(form->btn_DownloadFile);

  ASSERT_EQ(user.seen.size(), 2);
  // After the batch, with the main window back: what was not saved.
  EXPECT_EQ(user.seen[1].text,
            "These files were not downloaded, and nothing was saved under their names: "
            "apple.jpg.");
  EXPECT_EQ(user.seen[1].note, "progress hidden");
  EXPECT_EQ(user.seen[0].text, telefilo::ResponseCodeMessage(0xC4));
  EXPECT_EQ(user.seen[0].note, "progress shown");
  EXPECT_EQ(user.seen[0].parent, progress.get());
  EXPECT_EQ(user.seen[0].transientParent, progress->windowHandle());
  EXPECT_TRUE(user.seen[0].onTop);
  EXPECT_TRUE(user.seen[0].closedByClick);
  EXPECT_EQ(LocalContent("hello.txt"), QByteArray("hello, phone"));
  ExpectProgressWindowGone();
}

TEST_F(MessagesDuringABatchTest, ErrorEscapingTheDownloadGivesTheMainWindowBackBeforeItsReport) {
  sim->SetMaxPacket(256);
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The line goes dead in the middle of the movie: the port fails.
  sim->AddFault(telefilo::sim::Fault::HangUp(10).On(0x83).Named("movie.3gp").Skipping(5));
  Select(form->LV, {"movie.3gp"});
  QStringList stateAtReport;
  form->SetMessageBoxHandler([&](const telefilo::MessageBoxRequest& request) {
    boxes.push_back(request);
    stateAtReport << (progress->isVisible() ? "progress shown" : "progress hidden")
                  << (form->isEnabled() ? "main enabled" : "main disabled");
    return QMessageBox::Ok;
  });
  Click(form->btn_DownloadFile);

  ASSERT_EQ(boxes.size(), 1u) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(boxes[0].caption, "Telefilo");
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_TRUE(boxes[0].text.contains(QString::fromStdString(sim->SlavePath())))
      << boxes[0].text.toStdString();
  EXPECT_EQ(stateAtReport, (QStringList{"progress hidden", "main enabled"}));
  ExpectProgressWindowGone();
  // Nothing is left running: the next command would be served.
  EXPECT_FALSE(form->link().Busy());
  EXPECT_FALSE(form->link().state.ReceivingToFile);
}

TEST_F(MessagesDuringABatchTest, CancelThatMeetsADeadLineLeavesNoCancelForTheNextCommand) {
  sim->SetMaxPacket(64);
  ASSERT_NO_FATAL_FAILURE(Connect());
  // A phone's pace: the Cancel comes while the file is under way.
  sim->SetLinkPace(115200, std::chrono::milliseconds(5));
  // The line goes dead as the ABORT of the Cancel below reaches the phone.
  sim->AddFault(telefilo::sim::Fault::HangUp(0).On(0xFF));
  Select(form->LV, {"movie.3gp"});
  WhileRunning user([&] {
    if (!progress->isVisible() || progress->StaticText1->text().toInt() < 2000) return false;
    QTest::mouseClick(progress->Button1, Qt::LeftButton);
    return true;
  });
  Click(form->btn_DownloadFile);

  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().caption, "Telefilo") << BoxTexts().join(" | ").toStdString();
  ExpectProgressWindowGone();
  EXPECT_FALSE(form->link().Busy());
  // The Cancel was this batch's; the next command must not be cancelled by it.
  EXPECT_FALSE(form->link().state.AbortRequested);
  EXPECT_FALSE(form->link().state.UploadPending);
}

}  // namespace
