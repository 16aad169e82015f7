// SPDX-License-Identifier: GPL-3.0-or-later
// Whole folders from the window: a tree folder to the phone from the tree's
// menu or by drag, a phone folder dropped on the tree, and the phone's
// folder found again after a batch lost it.
#include <QContextMenuEvent>
#include <QMenu>
#include <QUrl>

#include "DragDropFixture.h"
#include "Fault.h"

namespace {

class FolderDropTest : public DragDropWindowTest {
 protected:
  // album/ with a picture, a text file and sub/ with a tone.
  void MakeAlbum(const QString& name) {
    ASSERT_TRUE(QDir(local.path()).mkpath(name + "/sub"));
    WriteLocal(name + "/a.jpg", "picture");
    WriteLocal(name + "/notes.txt", "words");
    WriteLocal(name + "/sub/b.mp3", "tone");
  }

  QStringList PhoneFiles(const QString& folder) const {
    return QDir(root.filePath(folder))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
  }

  static QStringList Children(const QTreeWidgetItem* node) {
    QStringList names;
    for (int i = 0; i < node->childCount(); ++i) names.append(node->child(i)->text(0));
    return names;
  }
};

TEST_F(FolderDropTest, ATreeFolderGoesWholeFromTheTreesMenuWithItsMediaFiles) {
  ASSERT_NO_FATAL_FAILURE(MakeAlbum("album"));
  QTreeWidgetItem* album = LocalNode("album");
  ASSERT_NE(album, nullptr);
  ASSERT_NO_FATAL_FAILURE(Connect());
  // A right click makes the node current and opens the tree's menu.
  const QPoint at = NodePoint(album);
  QTest::mouseClick(form->TV->viewport(), Qt::RightButton, {}, at);
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, form->TV->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(form->TV->viewport(), &request);
  ASSERT_EQ(form->TV->currentItem(), album);
  ASSERT_TRUE(form->TreePopupMenu->isVisible());
  ASSERT_TRUE(form->act_UploadFolder->isEnabled());
  form->TreePopupMenu->hide();
  Click(form->act_UploadFolder);

  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(PhoneFiles("album"), (QStringList{"a.jpg", "sub"}));
  EXPECT_EQ(PhoneContent("album/a.jpg"), QByteArray("picture"));
  EXPECT_EQ(PhoneContent("album/sub/b.mp3"), QByteArray("tone"));
  EXPECT_NE(PhoneRow("album"), nullptr);
  EXPECT_EQ(form->RemotePath(), "/");
}

TEST_F(FolderDropTest, FoldersDraggedOntoThePhoneListGoWithEveryFileWhenAllFilesIsOn) {
  ASSERT_NO_FATAL_FAILURE(MakeAlbum("album"));
  ASSERT_NO_FATAL_FAILURE(MakeAlbum("other"));
  form->act_AllFiles->setChecked(true);
  ASSERT_TRUE(SettleLocal());
  ASSERT_NO_FATAL_FAILURE(Connect());
  // A node of the tree.
  QTreeWidgetItem* album = LocalNode("album");
  ASSERT_NE(album, nullptr);
  form->TV->setCurrentItem(album);
  ASSERT_TRUE(SettleLocal());
  const auto data = DragOf(form->TV);
  ASSERT_TRUE(data);
  ASSERT_TRUE(DragOnto(form->LV, *data, true));
  EXPECT_EQ(PhoneFiles("album"), (QStringList{"a.jpg", "notes.txt", "sub"}));
  EXPECT_EQ(PhoneContent("album/sub/b.mp3"), QByteArray("tone"));
  // A folder another program drags, beside a file.
  QMimeData urls;
  urls.setUrls({QUrl::fromLocalFile(local.filePath("other")),
                QUrl::fromLocalFile(local.filePath("album/a.jpg"))});
  ASSERT_TRUE(DragOnto(form->LV, urls, true));
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(PhoneFiles("other"), (QStringList{"a.jpg", "notes.txt", "sub"}));
  EXPECT_EQ(PhoneContent("other/notes.txt"), QByteArray("words"));
  EXPECT_EQ(PhoneContent("a.jpg"), QByteArray("picture"));
}

// The local list's picture indices count the file types seen; the sixth
// type's equals the phone list's folder mark, and must not make a file a folder.
TEST_F(FolderDropTest, ALocalFileGoesAsAFileWhateverItsPictureIndex) {
  WriteLocal("song.mp3", "la la");
  form->RebuildLocalFileList();
  ASSERT_TRUE(SettleLocal());
  ASSERT_NO_FATAL_FAILURE(Connect());
  Select(form->FilesView, {"song.mp3"});
  form->FilesView->selectedItems()[0]->setData(0, telefilo::ReportListView::kImageIndexRole,
                                               telefilo::kFolderImage);
  Click(form->btn_UploadFile);
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(PhoneContent("song.mp3"), QByteArray("la la"));
}

TEST_F(FolderDropTest, APhoneFolderDroppedOnTheTreeArrivesWholeAndTheTreeShowsIt) {
  WriteFile("Pictures/2005/old.jpg", "old");
  ASSERT_TRUE(QDir(local.path()).mkpath("inbox"));
  ASSERT_NO_FATAL_FAILURE(Connect());
  QTreeWidgetItem* inbox = LocalNode("inbox");
  ASSERT_NE(inbox, nullptr);
  QTreeWidgetItem* localRoot = inbox->parent();
  ASSERT_TRUE(localRoot->isExpanded());
  Select(form->LV, {"Pictures"});
  const auto data = DragOf(form->LV);
  ASSERT_TRUE(data);

  // Onto the open node of the list's folder: the new folder joins its children.
  ASSERT_TRUE(DragOnto(form->FilesView, *data, true));
  ASSERT_TRUE(SettleLocal());
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(LocalContent("Pictures/sunset.jpg"), QByteArray("jpeg"));
  EXPECT_EQ(LocalContent("Pictures/2005/old.jpg"), QByteArray("old"));
  EXPECT_EQ(Children(localRoot), (QStringList{"inbox", "Pictures"}));
  EXPECT_EQ(form->TV->currentItem(), localRoot);

  // Onto a closed node without sub-folders: it can be opened to show it.
  inbox->setExpanded(true);
  ASSERT_TRUE(SettleLocal());
  ASSERT_EQ(inbox->childCount(), 0);
  ASSERT_FALSE(inbox->isExpanded());
  ASSERT_TRUE(DragOnto(form->TV, *data, true, NodePoint(inbox)));
  EXPECT_EQ(LocalContent("inbox/Pictures/2005/old.jpg"), QByteArray("old"));
  ASSERT_EQ(inbox->childCount(), 1);
  inbox->setExpanded(true);
  ASSERT_TRUE(SettleLocal());
  EXPECT_EQ(Children(inbox), QStringList{"Pictures"});
}

TEST_F(FolderDropTest, ABatchThatLostThePhonesFolderListsTheRootAgain) {
  WriteFile("Pictures/2005/old.jpg", "old");
  ASSERT_NO_FATAL_FAILURE(Connect());
  DoubleClick("Pictures");
  ASSERT_EQ(form->RemotePath(), "/Pictures");
  // The phone walks the folder (in and out), goes in again for its file,
  // then refuses the way back.
  sim->AddFault(telefilo::sim::Fault::AnswerCode(0xC3).On(0x85).Skipping(3));
  Select(form->LV, {"2005"});
  Click(form->btn_DownloadFile);

  EXPECT_EQ(LocalContent("2005/old.jpg"), QByteArray("old"));
  EXPECT_FALSE(boxes.empty());
  // The phone said no; then the window went to the root and listed it.
  EXPECT_EQ(form->RemotePath(), "/");
  EXPECT_NE(PhoneRow("hello.txt"), nullptr);
  EXPECT_EQ(PhoneRow("sunset.jpg"), nullptr);
}

}  // namespace
