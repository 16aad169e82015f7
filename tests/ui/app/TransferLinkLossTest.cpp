// SPDX-License-Identifier: GPL-3.0-or-later
// The phone's far side going away in the middle of a download or upload:
// the progress window goes, the main window is given back in the state "port
// offered, nothing open" with one message, no temporary file is left, files
// that did arrive are listed, and the re-plugged phone connects again.
#include <QComboBox>
#include <QDir>
#include <QTest>

#include "Fault.h"
#include "TransferFixture.h"

namespace {

using telefilo::sim::Fault;

class TransferLinkLossTest : public TransferWindowTest {};

TEST_F(TransferLinkLossTest, PhoneGoneMidTransferGivesTheWindowBackReadyToReconnect) {
  enum class Run { Download, Upload };
  struct Case {
    const char* what;
    Run run;
    std::function<Fault()> fault;
    bool cancel;                  // Cancel is pressed in the middle of the file
    QStringList localAfterwards;  // the local list once the batch has ended
  } cases[] = {
      {"download: gone after the first file",
       Run::Download,
       [] { return Fault::HangUp(5).On(telefilo::kOpGet).Named("Zebra.gif"); },
       false,
       {"movie.3gp"}},
      {"download: Cancel, and gone at the ABORT",
       Run::Download,
       [] { return Fault::HangUp(0).On(telefilo::kOpAbort); },
       true,
       {}},
      {"upload: gone in the middle of the file",
       Run::Upload,
       [] { return Fault::HangUp(0).On(telefilo::kOpPut).Skipping(1); },
       false,
       {"movie.3gp"}},
      {"upload: Cancel, and gone at the ABORT",
       Run::Upload,
       [] { return Fault::HangUp(0).On(telefilo::kOpAbort); },
       true,
       {"movie.3gp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    QDir(local.path()).removeRecursively();
    QDir().mkpath(local.path());
    if (c.run == Run::Upload) {
      WriteLocal("movie.3gp", movie);
      // A new file for the phone: nothing there to ask about replacing.
      QFile::remove(root.filePath("movie.3gp"));
    }
    form->RebuildLocalFileList();
    ASSERT_TRUE(SettleLocal());
    // Downloads come in many packets: time to press Cancel.
    if (c.run == Run::Download) sim->SetMaxPacket(256);
    ASSERT_NO_FATAL_FAILURE(Connect());
    // A phone's pace: the Cancel comes while the file is under way.
    if (c.cancel) sim->SetLinkPace(115200, std::chrono::milliseconds(20));
    sim->AddFault(c.fault());
    bool cancelled = false;
    WhileRunning user([&] {
      if (!c.cancel) return true;
      if (!progress->isVisible() || progress->StaticText1->text().toInt() < 2000) return false;
      QTest::mouseClick(progress->Button1, Qt::LeftButton);
      cancelled = true;
      return true;
    });
    if (c.run == Run::Download) {
      Select(form->LV, {"movie.3gp", "Zebra.gif"});  // the movie comes first
      Click(form->btn_DownloadFile);
    } else {
      Select(form->FilesView, {"movie.3gp"});
      Click(form->btn_UploadFile);
    }
    EXPECT_EQ(cancelled, c.cancel);

    ASSERT_TRUE(sim->HungUp()) << BoxTexts().join(" | ").toStdString();
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts().join(" | ").toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QLatin1String("is gone"))) << boxes[0].text.toStdString();
    ExpectProgressWindowGone();
    EXPECT_FALSE(form->link().port.IsOpen());
    EXPECT_FALSE(form->link().state.IsConnected);
    EXPECT_FALSE(form->link().state.AbortRequested);
    EXPECT_FALSE(form->link().state.UploadPending);
    EXPECT_FALSE(form->link().state.ReceivingToFile);
    EXPECT_FALSE(form->link().state.TransferFile.isOpen());
    EXPECT_EQ(form->LV->topLevelItemCount(), 0);
    EXPECT_TRUE(form->COM_Ports->isEnabled());
    EXPECT_TRUE(form->btn_OpenPort->isEnabled());
    for (QAction* command : {form->btn_OBEX_Connect, form->btn_OBEX_Disconnect, form->btn_Refresh,
                             form->btn_DownloadFile, form->btn_UploadFile}) {
      EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
    }
    // No temporary file is left behind, and what did arrive is listed.
    EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), c.localAfterwards);
    ASSERT_TRUE(SettleLocal());
    EXPECT_EQ(form->FilesView->Captions(), c.localAfterwards);
    if (!c.localAfterwards.isEmpty()) {
      EXPECT_EQ(LocalContent("movie.3gp"), movie);
    }

    // The phone is plugged in again (a new line); its port opens and it connects.
    boxes.clear();
    sim = std::make_unique<telefilo::sim::PhoneSim>(
        telefilo::sim::PhoneSimOptions{.root = root.path().toStdString(), .record = true});
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
    Click(form->btn_OBEX_Disconnect);
    form->link().port.PortClose();
    form->btn_OBEX_Connect->setEnabled(false);
  }
}

TEST_F(TransferLinkLossTest, ClosingTheWindowDuringATransferCancelsItThenCloses) {
  enum class Run { Download, Upload };
  for (const Run run : {Run::Download, Run::Upload}) {
    SCOPED_TRACE(run == Run::Download ? "download" : "upload");
    if (!form) {
      // The previous round closed the window: a new one, as at start-up.
      TearDown();
      SetUp();
    }
    if (run == Run::Upload) {
      WriteLocal("clip.3gp", movie);
      form->RebuildLocalFileList();
      ASSERT_TRUE(SettleLocal());
    } else {
      sim->SetMaxPacket(256);
    }
    ASSERT_NO_FATAL_FAILURE(Connect());
    // A phone's pace: the close comes while the file is under way.
    sim->SetLinkPace(115200, std::chrono::milliseconds(20));
    bool closedAtOnce = true;
    WhileRunning user([&] {
      if (!progress->isVisible() || progress->StaticText1->text().toInt() < 2000) return false;
      form->close();
      closedAtOnce = form.isNull() || !form->link().port.IsOpen();
      return true;
    });
    if (run == Run::Download) {
      Select(form->LV, {"movie.3gp"});
      Click(form->btn_DownloadFile);
    } else {
      Select(form->FilesView, {"clip.3gp"});
      Click(form->btn_UploadFile);
    }
    EXPECT_FALSE(closedAtOnce);
    // The close comes back as soon as the cancelled transfer has ended.
    EXPECT_TRUE(RunEventsUntil(
        [this] {
          DeleteClosedWindows();
          return form.isNull();
        },
        std::chrono::seconds(30)));
    const std::vector<Bytes> packets = AllPackets();
    ASSERT_GE(packets.size(), 3u);
    EXPECT_EQ(packets[packets.size() - 2], ToBytes(telefilo::AbortPacket));
    EXPECT_EQ(packets.back(), ToBytes(telefilo::DisconnectTemplate));
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  }
}

}  // namespace
