// SPDX-License-Identifier: GPL-3.0-or-later
// Download from the window: selected phone rows into the chosen local folder,
// with the progress window and its Cancel button.
#include <QTest>

#include "TransferFixture.h"

namespace {

class DownloadWindowTest : public TransferWindowTest {};

TEST_F(DownloadWindowTest, BatchArrivesByteForByteWithItsProgressFields) {
  sim->SetMaxPacket(256);  // the movie takes many packets
  ASSERT_NO_FATAL_FAILURE(Connect());
  Select(form->LV, {"apple.jpg", "movie.3gp", "Zebra.gif"});
  ASSERT_TRUE(form->btn_DownloadFile->isEnabled());

  // What the window shows in the middle of the movie.
  struct {
    bool seen = false;
    bool mainEnabled = true;
    QString name, fileName, fileSize, batchDone, batchTotal;
    int fileMaximum = -1, batchMaximum = -1;
    int32_t batchTotalBytes = -1;
  } during;
  sim->SetLinkPace(115200, std::chrono::milliseconds(20));  // time to look mid-movie
  WhileRunning watch([&] {
    if (!progress->isVisible() || progress->st_FileName->text() != "movie.3gp" ||
        progress->StaticText1->text() == "0")
      return false;
    during.seen = true;
    during.mainEnabled = form->isEnabled();
    during.name = progress->st_Name->text();
    during.fileName = progress->st_FileName->text();
    during.fileSize = progress->StaticText2->text();
    during.batchDone = progress->StaticText3->text();
    during.batchTotal = progress->StaticText4->text();
    during.fileMaximum = progress->PB1->maximum();
    during.batchMaximum = progress->PB2->maximum();
    during.batchTotalBytes = progress->BatchTotalBytes;
    return true;
  });
  Click(form->btn_DownloadFile);
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();

  EXPECT_EQ(LocalContent("apple.jpg"), QByteArray("jpeg"));
  EXPECT_EQ(LocalContent("movie.3gp"), movie);
  EXPECT_EQ(LocalContent("Zebra.gif"), QByteArray("GIF89a"));
  // Nothing else in the folder: no temporary file left behind.
  EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase),
            (QStringList{"apple.jpg", "movie.3gp", "Zebra.gif"}));

  ASSERT_TRUE(during.seen);
  EXPECT_FALSE(during.mainEnabled);
  EXPECT_EQ(during.name, "Downloading file(s) from phone");
  EXPECT_EQ(during.fileName, "movie.3gp");
  EXPECT_EQ(during.fileSize, "20000");
  EXPECT_EQ(during.fileMaximum, 20000);
  EXPECT_EQ(during.batchDone, "4");  // apple.jpg is done
  EXPECT_EQ(during.batchTotal, "20010");
  EXPECT_EQ(during.batchMaximum, 20010);
  EXPECT_EQ(during.batchTotalBytes, 20010);

  // After the batch: the window is gone and its batch fields are reset.
  ExpectProgressWindowGone();
  EXPECT_EQ(progress->StaticText1->text(), "0");
  EXPECT_EQ(progress->StaticText2->text(), "0");
  EXPECT_EQ(progress->StaticText3->text(), "0");
  EXPECT_EQ(progress->StaticText4->text(), "0");
  EXPECT_EQ(progress->PB1->value(), 0);
  EXPECT_EQ(progress->PB2->value(), 0);
  EXPECT_EQ(progress->BatchTotalBytes, 0);
  // Every body packet was counted for the speed, with its headers.
  EXPECT_GT(progress->BytesSinceShow, 20010);
  EXPECT_FALSE(form->link().state.AbortRequested);

  // The local list shows the new files; the phone stays connected.
  ASSERT_TRUE(SettleLocal());
  EXPECT_EQ(form->FilesView->Captions(), (QStringList{"apple.jpg", "movie.3gp", "Zebra.gif"}));
  EXPECT_TRUE(form->link().state.IsConnected);
  EXPECT_EQ(form->LV->topLevelItemCount(), 7);
}

TEST_F(DownloadWindowTest, FailedCheckShowsItsMessageAndChangesNothing) {
  const struct {
    const char* name;
    bool connect;
    QStringList selected;
    bool folderChosen;
    const char* message;
  } cases[] = {
      {"not connected", false, {"apple.jpg"}, true, "No connection with phone."},
      {"nothing selected", true, {}, true, "Nothing selected."},
      {"no local folder", true, {"apple.jpg"}, false, "Target place unknown."},
  };
  // Those that need no connection come first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.connect && !form->link().state.IsConnected) {
      ASSERT_NO_FATAL_FAILURE(Connect());
    } else if (!c.connect) {
      form->LV->AddRow("apple.jpg", {"4", "01.01.2024 00:00:00"}, 1);
    }
    Select(form->LV, c.selected);
    ChooseLocalFolder(c.folderChosen ? local.path() : QString());
    boxes.clear();
    sim->ClearReceived();

    form->btn_DownloadFileClick();

    ASSERT_TRUE(WaitForPhone());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].caption, "Telefilo");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_FALSE(sim->WaitForPackets(1, std::chrono::milliseconds(50)));
    EXPECT_EQ(progress->StaticText4->text(), "n/a");  // the window was never prepared
    EXPECT_TRUE(QDir(local.path()).isEmpty());
    EXPECT_FALSE(form->LocalReadsPending());  // not rebuilt
    if (!c.connect) form->LV->RemoveAllRows();
  }
}

TEST_F(DownloadWindowTest, CancelInTheMiddleOfAFileDisconnectsAndLeavesNoPartOfTheFile) {
  sim->SetMaxPacket(64);  // hundreds of packets: time to press Cancel
  ASSERT_NO_FATAL_FAILURE(Connect());
  // A phone's pace: the Cancel comes while the file is under way.
  sim->SetLinkPace(115200, std::chrono::milliseconds(5));
  Select(form->LV, {"movie.3gp", "Zebra.gif"});
  int bytesAtCancel = 0;
  WhileRunning user([&] {
    if (!progress->isVisible() || progress->StaticText1->text().toInt() < 2000) return false;
    bytesAtCancel = progress->StaticText1->text().toInt();
    QTest::mouseClick(progress->Button1, Qt::LeftButton);
    return true;
  });
  Click(form->btn_DownloadFile);

  ASSERT_GE(bytesAtCancel, 2000);
  const std::vector<Bytes> packets = AllPackets();
  ASSERT_GE(packets.size(), 3u);
  EXPECT_EQ(packets[packets.size() - 2], ToBytes(telefilo::AbortPacket));
  EXPECT_EQ(packets.back(), ToBytes(telefilo::DisconnectTemplate));
  // Zebra.gif, after the movie in the list, was never asked for.
  EXPECT_EQ(packets[0], NamedRequest(0x83, "movie.3gp"));
  EXPECT_EQ(std::count(packets.begin(), packets.end(), NamedRequest(0x83, "Zebra.gif")), 0);

  EXPECT_FALSE(form->link().state.IsConnected);
  EXPECT_FALSE(form->link().state.AbortRequested);
  EXPECT_EQ(form->LV->topLevelItemCount(), 0);
  EXPECT_TRUE(form->btn_OBEX_Connect->isEnabled());
  EXPECT_FALSE(form->btn_OBEX_Disconnect->isEnabled());
  ExpectProgressWindowGone();
  EXPECT_EQ(BoxTexts(), QStringList{"These files were not downloaded, and nothing was saved under "
                                    "their names: movie.3gp, Zebra.gif."});

  // No part of the movie passes for the movie, in the folder or the list.
  ASSERT_TRUE(SettleLocal());
  EXPECT_EQ(form->FilesView->Captions(), QStringList{});
  EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

// A phone that answers a packet too late and then never answers the ABORT
// cannot be brought back in step: the session ends, and the window says so
// in one message that also names what was not saved, and shows itself
// disconnected, ready to connect again.
TEST_F(DownloadWindowTest, SessionThatCouldNotBeBroughtBackInStepEndsWithOneMessage) {
  sim->SetMaxPacket(256);
  ASSERT_NO_FATAL_FAILURE(Connect());
  const auto late =
      telefilo::Pacing::Scaled(form->link().AnswerWaitMs() + form->link().state.PhoneDelay) +
      std::chrono::milliseconds(100);
  sim->AddFault(telefilo::sim::Fault::Late(late).On(0x83).Named("movie.3gp").Skipping(2));
  sim->AddFault(telefilo::sim::Fault::NoAnswer().On(0xFF));
  Select(form->LV, {"movie.3gp", "Zebra.gif"});
  Click(form->btn_DownloadFile);

  ASSERT_EQ(boxes.size(), 1u) << BoxTexts().join(" | ").toStdString();
  EXPECT_TRUE(boxes[0].text.startsWith("The phone did not answer the request to stop."))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(
      boxes[0].text.endsWith("nothing was saved under their names: movie.3gp, "
                             "Zebra.gif."))
      << boxes[0].text.toStdString();
  EXPECT_FALSE(form->link().state.IsConnected);
  EXPECT_EQ(form->LV->topLevelItemCount(), 0);
  EXPECT_TRUE(form->btn_OBEX_Connect->isEnabled());
  EXPECT_FALSE(form->btn_OBEX_Disconnect->isEnabled());
  ExpectProgressWindowGone();
  ASSERT_TRUE(SettleLocal());
  EXPECT_EQ(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});

  // The phone got its DISCONNECT: a new session works.
  boxes.clear();
  Click(form->btn_OBEX_Connect);
  EXPECT_TRUE(form->link().state.IsConnected) << BoxTexts().join(" | ").toStdString();
  EXPECT_GT(form->LV->topLevelItemCount(), 0);
}

}  // namespace
