// SPDX-License-Identifier: GPL-3.0-or-later
// Upload from the window: selected local files into the phone's current
// folder, with the question before a long name is shortened.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include <QTest>

#include "TransferFixture.h"

namespace {

const QString kLongName = QStringLiteral("A very long name for a holiday photo.jpg");  // 40
const QString kProposed = QStringLiteral("A very long name for a holiday p.jpg");      // 36

QString LongNameQuestion() {
  return QStringLiteral(
      "File \"A very long name for a holiday photo.jpg\" name length warning.\r\n"
      "Maximum length of file name must be less than 36 characters long!\r\n"
      "Do you wish to truncate file name down to 36 symbols length --> "
      "\"A very long name for a holiday p.jpg\"?\r\n"
      "Press \"Yes\" button to truncate file name or \"No\" button to skip file.");
}

class UploadWindowTest : public TransferWindowTest {
 protected:
  void SetUp() override {
    TransferWindowTest::SetUp();
    photo = RandomBytes(5000);
    WriteLocal(kLongName, photo);
    WriteLocal("ring.mp3", "ring");
    form->RebuildLocalFileList();
    ASSERT_TRUE(SettleLocal());
  }

  QByteArray photo;
};

TEST_F(UploadWindowTest, LongNameShortenedOnYesAndThePhoneListShowsIt) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Select(form->FilesView, {kLongName, "ring.mp3"});
  ASSERT_TRUE(form->btn_UploadFile->isEnabled());
  answer = QMessageBox::Yes;
  Click(form->btn_UploadFile);

  ASSERT_EQ(boxes.size(), 1u) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(boxes[0].text, LongNameQuestion());
  EXPECT_EQ(boxes[0].caption, "Telefilo");
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(boxes[0].owner, nullptr);

  EXPECT_EQ(PhoneContent(kProposed), photo);
  EXPECT_EQ(PhoneContent("ring.mp3"), QByteArray("ring"));
  EXPECT_FALSE(QFile::exists(root.filePath(kLongName)));
  // The batch ended normally: the phone list was fetched anew.
  EXPECT_TRUE(form->LV->Captions().contains(kProposed));
  EXPECT_TRUE(form->LV->Captions().contains("ring.mp3"));

  ExpectProgressWindowGone();
  EXPECT_EQ(progress->st_Name->text(), "Uploading file(s) to phone");
  EXPECT_EQ(progress->st_FileName->text(), "ring.mp3");
  // The upload leaves its batch fields for the next batch to set.
  EXPECT_EQ(progress->StaticText3->text(), "5004");
  EXPECT_EQ(progress->StaticText4->text(), "5004");
  EXPECT_EQ(progress->PB2->value(), 5004);
  EXPECT_EQ(progress->BatchTotalBytes, 5004);
  EXPECT_EQ(progress->StaticText1->text(), "0");
  // Only the photo's continuation packets count for the speed: its first
  // packet (2048 bytes, 93 of them headers) carried 1955 of its bytes.
  EXPECT_EQ(progress->BytesSinceShow, 5000 - 1955);
  EXPECT_TRUE(form->link().state.IsConnected);
}

// A Cancel pressed while the phone thread opens and reads a file (long on
// a slow disk) ends the batch before that file's first packet. The long
// name's question holds the phone thread at that point for the test.
TEST_F(UploadWindowTest, CancelWhileAFileIsReadEndsTheBatchBeforeItsFirstPacket) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Select(form->FilesView, {kLongName, "ring.mp3"});
  form->SetMessageBoxHandler([this](const telefilo::MessageBoxRequest& request) {
    boxes.push_back(request);
    if (request.text == LongNameQuestion()) {
      EXPECT_TRUE(progress->isVisible());
      QTest::mouseClick(progress->Button1, Qt::LeftButton);
      return QMessageBox::Yes;
    }
    return QMessageBox::Ok;
  });
  Click(form->btn_UploadFile);

  EXPECT_FALSE(QFile::exists(root.filePath(kProposed)));
  EXPECT_FALSE(QFile::exists(root.filePath("ring.mp3")));
  // No PUT: only the listing that shows the phone's folder again.
  EXPECT_EQ(AllPackets(), ListingRequests());
  EXPECT_TRUE(form->link().state.IsConnected);
  EXPECT_FALSE(form->link().state.AbortRequested);
  ExpectProgressWindowGone();
}

TEST_F(UploadWindowTest, LongNameSkippedOnNoAndTheNextFileGoes) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Select(form->FilesView, {kLongName, "ring.mp3"});
  answer = QMessageBox::No;
  Click(form->btn_UploadFile);

  ASSERT_EQ(boxes.size(), 1u) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(boxes[0].text, LongNameQuestion());
  EXPECT_FALSE(QFile::exists(root.filePath(kProposed)));
  EXPECT_FALSE(QFile::exists(root.filePath(kLongName)));
  EXPECT_EQ(PhoneContent("ring.mp3"), QByteArray("ring"));
  // One PUT (ring.mp3 fits one packet), then the listing.
  const std::vector<Bytes> packets = AllPackets();
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0][0], 0x82);
  EXPECT_EQ(std::vector<Bytes>(packets.begin() + 1, packets.end()), ListingRequests());
  // The skipped file is not counted in the batch bar.
  EXPECT_EQ(progress->StaticText3->text(), "4");
  EXPECT_EQ(progress->StaticText4->text(), "5004");
  ExpectProgressWindowGone();
}

TEST_F(UploadWindowTest, FailedCheckShowsItsMessageAndSendsNothing) {
  const struct {
    const char* name;
    bool connect;
    QStringList selected;
    const char* message;
  } cases[] = {
      {"not connected", false, {"ring.mp3"}, "No connection with phone."},
      {"nothing selected", true, {}, "Nothing selected."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.connect && !form->link().state.IsConnected) {
      ASSERT_NO_FATAL_FAILURE(Connect());
    }
    Select(form->FilesView, c.selected);
    boxes.clear();
    sim->ClearReceived();
    form->btn_UploadFileClick();
    ASSERT_TRUE(WaitForPhone());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].caption, "Telefilo");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_FALSE(sim->WaitForPackets(1, std::chrono::milliseconds(50)));
    EXPECT_EQ(progress->StaticText4->text(), "n/a");
  }
}

TEST_F(UploadWindowTest, ARowWhoseNameIsNotValidTextSendsItsOwnFile) {
  // Latin-1 names that differ in one byte: both show as "b\uFFFD.jpg".
  const QByteArray folder = QFile::encodeName(local.path());
  const QList<QByteArray> contents = {"e acute", "e grave"};
  for (const auto& [name, content] : {std::pair<QByteArray, QByteArray>{"/b\xE9.jpg", contents[0]},
                                      {"/b\xE8.jpg", contents[1]}}) {
    const int fd = ::open((folder + name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.constData(), content.size()), content.size());
    ::close(fd);
  }
  form->RebuildLocalFileList();
  ASSERT_TRUE(SettleLocal());
  ASSERT_NO_FATAL_FAILURE(Connect());
  const QString shown = QStringLiteral("b\uFFFD.jpg");
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < form->FilesView->topLevelItemCount(); ++i) {
    if (form->FilesView->topLevelItem(i)->text(0) == shown)
      rows.append(form->FilesView->topLevelItem(i));
  }
  ASSERT_EQ(rows.size(), 2);
  // Each row, sent alone, sends its own file's bytes under the name shown
  // (the second replacing the first there, as the user says).
  answer = QMessageBox::Yes;
  QList<QByteArray> sent;
  for (QTreeWidgetItem* row : rows) {
    form->FilesView->clearSelection();
    row->setSelected(true);
    boxes.clear();
    Click(form->btn_UploadFile);
    const QStringList shownBoxes = BoxTexts();
    EXPECT_TRUE(shownBoxes.isEmpty() || (shownBoxes.size() == 1 &&
                                         shownBoxes[0].startsWith("The phone's folder already")))
        << shownBoxes.join(" | ").toStdString();
    sent.append(PhoneContent(shown));
  }
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, contents);
}

}  // namespace
