// Messages while the progress window is shown: they must stay answerable
// although the progress window keeps the main window disabled.
#include "RealBoxes.h"
#include "WindowFixture.h"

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

}  // namespace
