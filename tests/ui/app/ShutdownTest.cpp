// SPDX-License-Identifier: GPL-3.0-or-later
// Shutdown: the session ends before the port closes; nothing goes out and
// nothing waits when there was no session; a lost line does not stop it.
#include <QElapsedTimer>
#include <QTimer>

#include "Fault.h"
#include "RemoteRequests.h"
#include "WindowFixture.h"

namespace {

using telefilo::DisconnectTemplate;

class ShutdownTest : public PhoneWindowTest {
 protected:
  // Closes the window and lets it be destroyed; true when it was.
  bool CloseAndDestroy(QAction* command = nullptr) {
    if (command) {
      command->trigger();
    } else {
      form->close();
    }
    // The shutdown's steps run on the phone thread; the window stays painted.
    RunEventsUntil([this] { return !form || form->ShutdownDone(); }, std::chrono::seconds(30));
    closedPortWasOpen = form ? form->link().port.IsOpen() : false;
    listingKept = form ? form->link().state.ListingLines.has_value() : false;
    DeleteClosedWindows();
    return form.isNull();
  }

  bool closedPortWasOpen = true;
  bool listingKept = true;
};

TEST_F(ShutdownTest, DisconnectGoesOutBeforeThePortCloses) {
  for (bool useCloseCommand : {false, true}) {
    SCOPED_TRACE(useCloseCommand ? "Close command" : "close box");
    if (!form) {
      form = new telefilo::TMainForm;
      form->SetMessageBoxHandler([this](const telefilo::MessageBoxRequest& request) {
        boxes.push_back(request);
        return answer;
      });
      sim = std::make_unique<telefilo::sim::PhoneSim>(
          telefilo::sim::PhoneSimOptions{.root = root.path().toStdString(), .record = true});
    }
    form->link().state.ListingLines.emplace();
    ASSERT_NO_FATAL_FAILURE(Connect());
    telefilo::Pacing::SetScale(0.05);  // the two PhoneDelay pauses become 2 x 35 ms
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(CloseAndDestroy(useCloseCommand ? form->btn_Close : nullptr));
    EXPECT_GE(clock.elapsed(), 2 * 35);
    telefilo::Pacing::SetScale(kScale);
    // The phone answered the disconnect, so the port was still open then.
    EXPECT_EQ(sim->ReceivedPackets(), std::vector<Bytes>{ToBytes(DisconnectTemplate)});
    EXPECT_FALSE(sim->InObexMode());
    EXPECT_FALSE(closedPortWasOpen);
    EXPECT_FALSE(listingKept);
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  }
}

TEST_F(ShutdownTest, NeverConnectedSendsNothingAndDoesNotWait) {
  telefilo::Pacing::SetScale(1.0);  // real lengths: a pause would show
  ASSERT_NO_FATAL_FAILURE(OpenPort());
  ASSERT_EQ(form->link().state.PhoneDelay, 0);
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(CloseAndDestroy());
  EXPECT_LT(clock.elapsed(), 250);
  EXPECT_TRUE(sim->ReceivedPackets().empty());
  EXPECT_TRUE(sim->ReceivedAtCommands().empty());
  EXPECT_FALSE(closedPortWasOpen);
  EXPECT_FALSE(listingKept);
}

TEST_F(ShutdownTest, ClosingWithoutAPortEndsCleanly) {
  ASSERT_TRUE(CloseAndDestroy());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ShutdownTest, LostLineDuringTheDisconnectIsSwallowed) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The cable is pulled as the disconnect goes out.
  sim->AddFault(telefilo::sim::Fault::HangUp(0).On(telefilo::kOpDisconnect));
  ASSERT_TRUE(CloseAndDestroy());
  EXPECT_TRUE(sim->HungUp());
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_FALSE(closedPortWasOpen);
  EXPECT_FALSE(listingKept);
}

TEST_F(ShutdownTest, CloseDuringAPhoneCommandCancelsItThenCloses) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The phone thinks a while over the listing: the close comes meanwhile.
  sim->SetLinkPace(1000000, std::chrono::milliseconds(300));
  form->btn_Refresh->trigger();
  ASSERT_TRUE(form->PhoneBusy());
  form->close();
  // The window stays until the cancelled listing has ended.
  EXPECT_TRUE(form->link().port.IsOpen());
  EXPECT_FALSE(form->ShutdownDone());
  EXPECT_TRUE(RunEventsUntil(
      [this] {
        DeleteClosedWindows();
        return form.isNull();
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(sim->ReceivedPackets(),
            (std::vector<Bytes>{ToBytes(telefilo::FolderListingTemplate),
                                ToBytes(telefilo::AbortPacket), ToBytes(DisconnectTemplate)}));
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
}

}  // namespace

namespace {

TEST_F(ShutdownTest, CloseDuringTheConnectCancelsItQuietlyThenCloses) {
  ASSERT_NO_FATAL_FAILURE(OpenPort());
  // The first messages the window lets through are those of the CONNECT.
  QTimer::singleShot(0, form.data(), [&] { form->close(); });
  Click(form->btn_OBEX_Connect);
  EXPECT_TRUE(RunEventsUntil(
      [this] {
        DeleteClosedWindows();
        return form.isNull();
      },
      std::chrono::seconds(30)));
  // The user asked for the close: no "Connection failed" on the way out.
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_FALSE(sim->InObexMode());
}

}  // namespace
