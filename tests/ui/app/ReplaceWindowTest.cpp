// SPDX-License-Identifier: GPL-3.0-or-later
// The window asks before a download replaces a local file or an upload a
// phone's file: "Replace", "Skip", "Replace all", "Skip all", "Cancel".
#include "TransferFixture.h"

namespace {

class ReplaceWindowTest : public TransferWindowTest {};

TEST_F(ReplaceWindowTest, DownloadAndUploadAskBeforeReplacingAndKeepWhatIsSkipped) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  WriteLocal("apple.jpg", "edited here");
  form->RebuildLocalFileList();
  ASSERT_TRUE(SettleLocal());

  const struct {
    const char* what;
    QMessageBox::StandardButton answer;
    QByteArray afterwards;
  } downloads[] = {
      {"Skip", QMessageBox::No, "edited here"},
      {"Cancel", QMessageBox::Cancel, "edited here"},
      {"Replace", QMessageBox::Yes, "jpeg"},
  };
  for (const auto& d : downloads) {
    SCOPED_TRACE(d.what);
    boxes.clear();
    answer = d.answer;
    Select(form->LV, {"apple.jpg"});
    Click(form->btn_DownloadFile);
    ASSERT_GE(boxes.size(), 1u);
    const telefilo::MessageBoxRequest& box = boxes[0];
    EXPECT_EQ(box.text,
              "The local folder already holds a file named \"apple.jpg\". Replace it with the one "
              "from the phone?");
    EXPECT_EQ(box.caption, "Telefilo");
    EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll |
                               QMessageBox::NoToAll | QMessageBox::Cancel);
    QStringList texts;
    for (const auto& [button, text] : box.buttonTexts) texts.append(text);
    EXPECT_EQ(texts, (QStringList{"Replace", "Skip", "Replace all", "Skip all", "Cancel"}));
    // The box stands over the progress window, which stays on top.
    EXPECT_EQ(box.owner, progress.get());
    EXPECT_EQ(LocalContent("apple.jpg"), d.afterwards);
    EXPECT_TRUE(form->link().state.IsConnected);
  }

  // The phone's list holds Zebra.gif: sending one of that name asks too.
  WriteLocal("Zebra.gif", "from here");
  form->RebuildLocalFileList();
  ASSERT_TRUE(SettleLocal());
  boxes.clear();
  answer = QMessageBox::NoToAll;
  Select(form->FilesView, {"Zebra.gif"});
  Click(form->btn_UploadFile);
  ASSERT_EQ(boxes.size(), 1u) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(boxes[0].text,
            "The phone's folder already holds a file named \"Zebra.gif\". Replace it with the one "
            "you are sending?");
  EXPECT_EQ(PhoneContent("Zebra.gif"), "GIF89a");
  EXPECT_EQ(form->StatusNote->text(), "Upload: 0 done, 1 skipped, 0 failed.");
}

}  // namespace
