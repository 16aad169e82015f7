// SPDX-License-Identifier: GPL-3.0-or-later
// The phone's work runs on a thread of its own: a Cancel reaches a silent
// phone at once, the window goes on answering while the phone thinks, and a
// close during any phone command ends it first, then the window.
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "Fault.h"
#include "Pacing.h"
#include "TransferFixture.h"

namespace {

using telefilo::sim::Fault;

class PhoneThreadTest : public TransferWindowTest {};

TEST_F(PhoneThreadTest, CancelReachesASilentPhoneAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The answer wait of the file's GET lasts three seconds here; the phone
  // never answers it.
  telefilo::Pacing::SetScale(0.1);
  sim->AddFault(Fault::NoAnswer().On(telefilo::kOpGet).Named("apple.jpg"));
  Select(form->LV, {"apple.jpg"});
  form->btn_DownloadFile->trigger();
  ASSERT_TRUE(RunEventsUntil([&] {
    return progress->isVisible() && sim->WaitForPackets(1, std::chrono::milliseconds(0));
  }));
  // The window answers while the phone is silent.
  EXPECT_TRUE(form->PhoneBusy());
  QTest::mouseClick(progress->Button1, Qt::LeftButton);
  // The ABORT follows the click, well within the answer wait.
  ASSERT_TRUE(sim->WaitForPackets(2, std::chrono::milliseconds(1000)));
  EXPECT_EQ(sim->ReceivedPackets()[1], ToBytes(telefilo::AbortPacket));
  ASSERT_TRUE(WaitForPhone());
  ExpectProgressWindowGone();
  EXPECT_EQ(LocalContent("apple.jpg"), QByteArray());
}

TEST_F(PhoneThreadTest, WindowAnswersWhileThePhoneThinks) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  sim->SetLinkPace(115200, std::chrono::milliseconds(400));
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  form->btn_Refresh->trigger();
  ASSERT_TRUE(form->PhoneBusy());
  ASSERT_TRUE(WaitForPhone());
  // A window blocked on the phone would have run no timer until the end.
  EXPECT_GT(ticks, 5);
  EXPECT_FALSE(form->LV->Captions().isEmpty());
}

// The progress window shows what the phone thread reported, a little after
// it happened: a Cancel can reach the window after the batch's work ended
// and before the window hid. It must not stop the next command.
TEST_F(PhoneThreadTest, ACancelAfterTheBatchEndedStopsNoLaterCommand) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Select(form->LV, {"apple.jpg"});
  Click(form->btn_DownloadFile);
  ASSERT_EQ(LocalContent("apple.jpg"), QByteArray("jpeg"));
  // The click that came too late for the batch.
  progress->Button1->click();
  sim->ClearReceived();
  Click(form->btn_Refresh);
  EXPECT_EQ(AllPackets(), ListingRequests());
  EXPECT_TRUE(form->LV->Captions().contains("apple.jpg"));
  EXPECT_TRUE(form->link().state.IsConnected);
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
}

// A close while each kind of phone command runs: the command ends (a
// transfer with ABORT), the phone is disconnected (also one met in the
// middle of its switch to OBEX mode), the window goes, and no message of a
// failure the close itself caused shows.
TEST_F(PhoneThreadTest, CloseDuringEachCommandEndsItThenTheWindow) {
  struct Case {
    const char* what;
    std::function<void()> start;
    bool connected = true;
  } cases[] = {
      {"connect", [this] { form->btn_OBEX_Connect->trigger(); }, false},
      {"refresh", [this] { form->btn_Refresh->trigger(); }},
      {"root", [this] { form->btn_GotoRoot->trigger(); }},
      {"parent", [this] { form->btn_GotoParent->trigger(); }},
      {"disconnect", [this] { form->btn_OBEX_Disconnect->trigger(); }},
      {"delete",
       [this] {
         answer = QMessageBox::Yes;
         Select(form->LV, {"hello.txt"});
         form->btn_DeleteFile->trigger();
       }},
      {"download",
       [this] {
         // Short answers: the phone answers the close's ABORT well within
         // its wait even on a loaded machine, so the session ends with the
         // window's own DISCONNECT.
         sim->SetMaxPacket(1024);
         Select(form->LV, {"movie.3gp"});
         form->btn_DownloadFile->trigger();
       }},
      {"upload",
       [this] {
         WriteLocal("clip.3gp", movie);
         form->RebuildLocalFileList();
         ASSERT_TRUE(SettleLocal());
         Select(form->FilesView, {"clip.3gp"});
         form->btn_UploadFile->trigger();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!form) {
      TearDown();
      SetUp();
    }
    if (c.connected) {
      ASSERT_NO_FATAL_FAILURE(Connect());
      sim->SetLinkPace(115200, std::chrono::milliseconds(150));
    } else {
      ASSERT_NO_FATAL_FAILURE(OpenPort());
    }
    boxes.clear();
    c.start();
    ASSERT_TRUE(form->PhoneBusy());
    form->close();
    EXPECT_FALSE(form->ShutdownDone());
    ASSERT_TRUE(RunEventsUntil(
        [this] {
          DeleteClosedWindows();
          return form.isNull();
        },
        std::chrono::seconds(30)));
    EXPECT_FALSE(sim->InObexMode()) << "the phone got its DISCONNECT";
    // Only the delete's own question, and the upload's word that its first
    // packet failed, which a Cancel gets too.
    QStringList shown = BoxTexts();
    shown.removeAll(QStringLiteral("Delete file(s) from remote device???"));
    shown.removeAll(QStringLiteral("Transaction starting fail. OBEX disconnect..."));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(" | ").toStdString();
    EXPECT_FALSE(progress->isVisible());
  }
}

}  // namespace
