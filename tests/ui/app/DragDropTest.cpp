// SPDX-License-Identifier: GPL-3.0-or-later
// Drag and drop between the lists: phone rows onto the local list or a
// folder of the tree download there; local rows and other programs' files
// onto the phone list upload; what cannot be dropped is refused in the drag.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QUrl>

#include "DragData.h"
#include "DragDropFixture.h"

namespace {

class DragDropTest : public DragDropWindowTest {};

TEST_F(DragDropTest, PhoneRowsDroppedOnTheLocalListDownloadIntoItsFolder) {
  sim->SetMaxPacket(256);
  ASSERT_NO_FATAL_FAILURE(Connect());
  Select(form->LV, {"apple.jpg", "movie.3gp"});
  const auto data = DragOf(form->LV);
  ASSERT_TRUE(data);
  ASSERT_TRUE(DragOnto(form->FilesView, *data, true));

  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(LocalContent("apple.jpg"), QByteArray("jpeg"));
  EXPECT_EQ(LocalContent("movie.3gp"), movie);
  ASSERT_TRUE(SettleLocal());
  EXPECT_EQ(form->FilesView->Captions(), (QStringList{"apple.jpg", "movie.3gp"}));
  ExpectProgressWindowGone();
  EXPECT_EQ(progress->st_Name->text(), "Downloading file(s) from phone");
}

TEST_F(DragDropTest, PhoneRowsDroppedOnATreeFolderDownloadIntoThatFolder) {
  ASSERT_TRUE(QDir(local.path()).mkpath("inbox"));
  ASSERT_NO_FATAL_FAILURE(Connect());
  QTreeWidgetItem* inbox = LocalNode("inbox");
  ASSERT_NE(inbox, nullptr);
  Select(form->LV, {"Zebra.gif", "\u00C4pfel.mp3"});
  const auto data = DragOf(form->LV);
  ASSERT_TRUE(data);
  ASSERT_TRUE(DragOnto(form->TV, *data, true, NodePoint(inbox)));

  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(LocalContent("inbox/Zebra.gif"), QByteArray("GIF89a"));
  EXPECT_EQ(LocalContent("inbox/\u00C4pfel.mp3"), QByteArray("mp3"));
  EXPECT_FALSE(QFile::exists(local.filePath("Zebra.gif")));
  // The list still shows the tree's current folder, which got nothing.
  EXPECT_EQ(form->CurrentLocalFolder(), local.path());
  EXPECT_EQ(form->TV->currentItem(), inbox->parent());
}

TEST_F(DragDropTest, ATreeFolderWhoseNameIsNotTextIsRefusedAsTheButtonRefusesIt) {
  const QByteArray raw = QFile::encodeName(local.path()) + "/bad\xff";
  ASSERT_EQ(::mkdir(raw.constData(), 0700), 0);
  // The temporary folder cannot remove a name that is not text.
  const std::shared_ptr<void> removed(nullptr, [raw](void*) { ::rmdir(raw.constData()); });
  ASSERT_NO_FATAL_FAILURE(Connect());
  QTreeWidgetItem* bad = nullptr;
  QTreeWidgetItem* localNode = form->TV->currentItem();
  localNode->setExpanded(true);
  ASSERT_TRUE(SettleLocal());
  for (int i = 0; i < localNode->childCount(); ++i) {
    if (localNode->child(i)->text(0).startsWith("bad")) bad = localNode->child(i);
  }
  ASSERT_NE(bad, nullptr);
  form->TV->scrollToItem(bad);
  Select(form->LV, {"apple.jpg"});
  const auto data = DragOf(form->LV);
  ASSERT_TRUE(data);
  ASSERT_TRUE(DragOnto(form->TV, *data, true, NodePoint(bad)));
  EXPECT_EQ(BoxTexts(), QStringList{"The local folder's name is not valid text, so files cannot "
                                    "be saved into it. Choose another local folder."});
  EXPECT_EQ(AllPackets(), std::vector<Bytes>{});
}

TEST_F(DragDropTest, LocalRowsDroppedOnThePhoneListUpload) {
  const QByteArray photo = RandomBytes(5000);
  WriteLocal("photo.jpg", photo);
  WriteLocal("ring.mp3", "ring");
  form->RebuildLocalFileList();
  ASSERT_TRUE(SettleLocal());
  ASSERT_NO_FATAL_FAILURE(Connect());
  Select(form->FilesView, {"photo.jpg", "ring.mp3"});
  const auto data = DragOf(form->FilesView);
  ASSERT_TRUE(data);
  ASSERT_TRUE(DragOnto(form->LV, *data, true));

  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(PhoneContent("photo.jpg"), photo);
  EXPECT_EQ(PhoneContent("ring.mp3"), QByteArray("ring"));
  EXPECT_NE(PhoneRow("photo.jpg"), nullptr);
  EXPECT_NE(PhoneRow("ring.mp3"), nullptr);
  EXPECT_EQ(progress->st_Name->text(), "Uploading file(s) to phone");
}

TEST_F(DragDropTest, FilesFromAnotherProgramUploadFromTheirOwnFolders) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  ASSERT_TRUE(QDir(elsewhere.path()).mkpath("deep"));
  const auto write = [](const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  };
  write(elsewhere.filePath("tone one.wav"), "RIFF");
  write(elsewhere.filePath("deep/\u00E9t\u00E9.jpg"), "summer");
  ASSERT_NO_FATAL_FAILURE(Connect());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(elsewhere.filePath("tone one.wav")),
                QUrl::fromLocalFile(elsewhere.filePath("deep/\u00E9t\u00E9.jpg"))});
  ASSERT_TRUE(DragOnto(form->LV, data, true));

  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(PhoneContent("tone one.wav"), QByteArray("RIFF"));
  EXPECT_EQ(PhoneContent("\u00E9t\u00E9.jpg"), QByteArray("summer"));
  EXPECT_NE(PhoneRow("\u00E9t\u00E9.jpg"), nullptr);
}

TEST_F(DragDropTest, WhatCannotBeDroppedIsRefusedInTheDragAndSendsNothing) {
  WriteLocal("ring.mp3", "ring");
  form->RebuildLocalFileList();
  ASSERT_TRUE(SettleLocal());
  ASSERT_NO_FATAL_FAILURE(Connect());
  Select(form->LV, {"apple.jpg"});
  Select(form->FilesView, {"ring.mp3"});
  const auto phoneRows = DragOf(form->LV);
  const auto localRows = DragOf(form->FilesView);
  ASSERT_TRUE(phoneRows && localRows);
  QMimeData remote;
  remote.setUrls({QUrl("https://example.com/ring.mp3")});
  QMimeData mixed;
  mixed.setUrls({QUrl::fromLocalFile(local.filePath("ring.mp3")), QUrl("ftp://host/a.jpg")});
  QMimeData otherMachine;
  otherMachine.setUrls({QUrl("file://server/share/ring.mp3")});
  QMimeData text;
  text.setText(local.filePath("ring.mp3"));
  const std::unique_ptr<QMimeData> noRows(telefilo::MakePhoneRowsData({}, form->DragOrigin()));
  // Rows of the phone of another window, which names other files.
  const std::unique_ptr<QMimeData> otherWindow(
      telefilo::MakePhoneRowsData({{"apple.jpg", "4", 1}}, QByteArray("1:2")));

  const struct {
    const char* name;
    QAbstractItemView* view;
    const QMimeData* data;
  } cases[] = {
      {"a web address onto the phone list", form->LV, &remote},
      {"a local file with a web address", form->LV, &mixed},
      {"another machine's file", form->LV, &otherMachine},
      {"plain text onto the phone list", form->LV, &text},
      {"phone rows onto the phone list", form->LV, phoneRows.get()},
      {"local rows onto the local list", form->FilesView, localRows.get()},
      {"local rows onto the tree", form->TV, localRows.get()},
      {"no phone rows onto the local list", form->FilesView, noRows.get()},
      {"another window's phone rows onto the local list", form->FilesView, otherWindow.get()},
      {"another window's phone rows onto the tree", form->TV, otherWindow.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim->ClearReceived();
    EXPECT_FALSE(DragOnto(c.view, *c.data, true));
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
    EXPECT_EQ(AllPackets(), std::vector<Bytes>{});
  }
  // The tree takes phone rows on a folder only, not beside the nodes.
  const QRect viewport = form->TV->viewport()->rect();
  EXPECT_FALSE(DragOnto(form->TV, *phoneRows, false, viewport.bottomRight() - QPoint(2, 2)));
  EXPECT_TRUE(DragOnto(form->TV, *phoneRows, false, NodePoint(form->TV->currentItem())));

  // Without a session nothing goes either way, and the phone list gives no drag.
  Click(form->btn_OBEX_Disconnect);
  sim->ClearReceived();
  EXPECT_FALSE(DragOnto(form->LV, *localRows, true));
  EXPECT_FALSE(DragOnto(form->FilesView, *phoneRows, true));
  EXPECT_FALSE(DragOnto(form->TV, *phoneRows, true, NodePoint(form->TV->currentItem())));
  EXPECT_EQ(DragOf(form->LV), nullptr);
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(AllPackets(), std::vector<Bytes>{});
  EXPECT_FALSE(QFile::exists(local.filePath("apple.jpg")));
}

// While a command runs on the phone no drag starts and nothing is taken.
TEST_F(DragDropTest, NothingIsDraggedOrDroppedWhileAPhoneCommandRuns) {
  WriteLocal("apple.jpg", "mine");
  form->RebuildLocalFileList();
  ASSERT_TRUE(SettleLocal());
  ASSERT_NO_FATAL_FAILURE(Connect());
  Select(form->LV, {"apple.jpg"});
  Select(form->FilesView, {"apple.jpg"});
  const auto phoneRows = DragOf(form->LV);
  const auto localRows = DragOf(form->FilesView);
  ASSERT_TRUE(phoneRows && localRows);
  struct {
    bool asked = false, busy = false, phoneDrag = true, localDrag = true, treeDrag = true;
    bool onLocal = true, onPhone = true;
  } during;
  // The replace question holds the download on the phone thread.
  form->SetMessageBoxHandler([&](const telefilo::MessageBoxRequest& request) {
    boxes.push_back(request);
    during.asked = true;
    during.busy = form->PhoneBusy();
    during.phoneDrag = DragOf(form->LV) != nullptr;
    during.localDrag = DragOf(form->FilesView) != nullptr;
    during.treeDrag = DragOf(form->TV) != nullptr;
    during.onLocal = DragOnto(form->FilesView, *phoneRows, false);
    during.onPhone = DragOnto(form->LV, *localRows, false);
    return QMessageBox::No;
  });
  Click(form->btn_DownloadFile);
  ASSERT_TRUE(during.asked);
  EXPECT_TRUE(during.busy);
  EXPECT_FALSE(during.phoneDrag);
  EXPECT_FALSE(during.localDrag);
  EXPECT_FALSE(during.treeDrag);
  EXPECT_FALSE(during.onLocal);
  EXPECT_FALSE(during.onPhone);
  EXPECT_EQ(LocalContent("apple.jpg"), QByteArray("mine"));
}

}  // namespace

// A dropped URL names the file it ends in. A path that
// ends in "." or ".." names no file of its own: as a folder named ".." its
// upload would take the phone to its parent. A NUL in the path would have
// the disk asked about a shorter path than the one shown.
TEST(DroppedUrlsTest, APathEndingInDotsOrHoldingANulIsNoItemToSend) {
  for (const char* uri : {"file:///tmp/a/..", "file:///tmp/a/.", "file:///tmp/a/../",
                          "file:///tmp/a%00b.jpg"}) {
    SCOPED_TRACE(uri);
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), QByteArray(uri) + "\r\n");
    const auto items = telefilo::LocalItemsOf(data);
    if (!items) continue;
    for (const telefilo::LocalItem& item : items->items) {
      EXPECT_NE(item.caption, QStringLiteral(".."));
      EXPECT_NE(item.caption, QStringLiteral("."));
      EXPECT_FALSE(item.path.contains('\0')) << item.path.toStdString();
    }
  }
}

// A name the phone will not take ("\\" in it) is refused by the upload,
// file by file with a message; it never makes the whole drag of the list's
// rows fail in silence.
TEST(DroppedUrlsTest, ALocalRowWithABackslashTravelsWithTheOthers) {
  const telefilo::LocalItems items{
      {{QStringLiteral("a\\b.jpg"), QStringLiteral("3"), "/tmp/x/a\\b.jpg",
        telefilo::LocalItem::Kind::File},
       {QStringLiteral("c.jpg"), QStringLiteral("3"), "/tmp/x/c.jpg",
        telefilo::LocalItem::Kind::File}},
      QStringLiteral("/tmp/x")};
  const std::unique_ptr<QMimeData> data(telefilo::MakeLocalRowsData(items));
  const auto read = telefilo::LocalItemsOf(*data);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->items, items.items);
}
