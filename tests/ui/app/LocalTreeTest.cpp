// The local tree: its roots, the sub-folders read at each expansion, the path
// box that follows the selection and the pane's width.
#include <QFontMetrics>
#include <QLineEdit>
#include <filesystem>

#include "ImageLists.h"
#include "LocalFixture.h"
#include "PaneSplitter.h"

namespace {

using telefilo::TMainForm;

int Image(const QTreeWidgetItem* node) { return node->data(0, TMainForm::kNodeImageRole).toInt(); }
int SelectedImage(const QTreeWidgetItem* node) {
  return node->data(0, TMainForm::kNodeSelectedImageRole).toInt();
}
bool HasOnlyAPlaceholder(const QTreeWidgetItem* node) {
  return node->childCount() == 1 && node->child(0)->text(0).isEmpty() &&
         !node->child(0)->data(0, TMainForm::kDirNameRole).isValid();
}

class LocalTreeTest : public LocalWindowTest {};

TEST_F(LocalTreeTest, RootsAreDesktopDocumentsAndTheDisksAndTheDesktopIsShown) {
  MakeFile(Desktop() + "/wallpaper.jpg");
  Show();
  ASSERT_EQ(form->TV->topLevelItemCount(), 4);
  const struct {
    QString caption;
    QString path;
    int image;
  } expected[] = {
      {"Desktop", Desktop(), telefilo::kTreeDesktop},
      {"Documents", Documents(), telefilo::kTreeDocuments},
      {"Disk " + Disk(1), Disk(1), telefilo::kTreeDisk},
      {"Disk " + Disk(2), Disk(2), telefilo::kTreeDisk},
  };
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Root(i)->text(0), expected[i].caption);
    EXPECT_EQ(PathOf(Root(i)), expected[i].path);
    EXPECT_EQ(Image(Root(i)), expected[i].image);
    EXPECT_EQ(SelectedImage(Root(i)), expected[i].image);
    EXPECT_TRUE(HasOnlyAPlaceholder(Root(i)));
  }
  EXPECT_EQ(form->TV->currentItem(), Root(0));
  EXPECT_EQ(form->CurrentLocalFolder(), Desktop());
  EXPECT_EQ(form->FilesView->Captions(), QStringList{"wallpaper.jpg"});
  EXPECT_FALSE(form->Edit2->text().isEmpty());
  EXPECT_TRUE(Desktop().endsWith(form->Edit2->text().section("...", -1)));
}

TEST_F(LocalTreeTest, AMissingFolderGivesARootWithoutCaptionOrPath) {
  ASSERT_TRUE(QDir(Documents()).removeRecursively());
  Show();
  ASSERT_EQ(form->TV->topLevelItemCount(), 4);
  EXPECT_EQ(Root(1)->text(0), QString());
  EXPECT_EQ(PathOf(Root(1)), QString());
  EXPECT_EQ(Image(Root(1)), telefilo::kTreeDocuments);
  // Selecting or expanding it reads nothing, not the working folder.
  form->TV->setCurrentItem(Root(1));
  EXPECT_EQ(form->FilesView->topLevelItemCount(), 0);
  EXPECT_EQ(form->Edit2->text(), QString());
  Root(1)->setExpanded(true);
  EXPECT_EQ(Root(1)->childCount(), 0);
}

TEST_F(LocalTreeTest, ExpandingReadsTheSubFoldersEachTime) {
  for (const char* folder : {"Music", "Pictures/2005", ".git", ".config", "Video"}) {
    MakeFolder(Disk(1) + "/" + folder);
  }
  MakeFolder(Disk(1) + "/Music/.git");
  MakeFile(Disk(1) + "/notes.jpg");
  Show();
  QTreeWidgetItem* disk = Root(2);
  disk->setExpanded(true);
  QStringList onDisk;
  for (const auto& entry : std::filesystem::directory_iterator(Disk(1).toStdString())) {
    const QString name = QString::fromStdString(entry.path().filename().string());
    if (entry.is_directory() && !name.startsWith('.')) onDisk.append(name);
  }
  ASSERT_EQ(ChildCaptions(disk), onDisk);
  for (int i = 0; i < disk->childCount(); ++i) {
    QTreeWidgetItem* child = disk->child(i);
    EXPECT_EQ(PathOf(child), Disk(1) + "/" + child->text(0));
    EXPECT_EQ(Image(child), telefilo::kTreeFolder);
    EXPECT_EQ(SelectedImage(child), telefilo::kTreeFolderOpen);
    EXPECT_TRUE(HasOnlyAPlaceholder(child));
  }

  // A folder holding only .git has no sub-folders to show.
  QTreeWidgetItem* music = disk->child(static_cast<int>(onDisk.indexOf("Music")));
  music->setExpanded(true);
  EXPECT_EQ(music->childCount(), 0);
  EXPECT_FALSE(music->isExpanded());

  // Collapsed and expanded again: read again, children collapsed.
  QTreeWidgetItem* pictures = disk->child(static_cast<int>(onDisk.indexOf("Pictures")));
  pictures->setExpanded(true);
  ASSERT_EQ(pictures->childCount(), 1);
  disk->setExpanded(false);
  MakeFolder(Disk(1) + "/Added later");
  disk->setExpanded(true);
  EXPECT_EQ(disk->childCount(), onDisk.size() + 1);
  EXPECT_TRUE(ChildCaptions(disk).contains("Added later"));
  for (int i = 0; i < disk->childCount(); ++i) EXPECT_FALSE(disk->child(i)->isExpanded());
}

TEST_F(LocalTreeTest, SelectingAFolderUnderACollapsedParentReadsTheParentAgainSafely) {
  MakeFolder(Desktop() + "/Photos/2005");
  Show();
  QTreeWidgetItem* photos = Open(Root(0), {"Photos"});
  ASSERT_NE(photos, nullptr);
  Root(0)->setExpanded(false);
  form->TV->setCurrentItem(Root(1));
  MakeFolder(Desktop() + "/Music");
  // Made current while hidden: the tree expands the collapsed parent to
  // show it, and that expansion reads the parent again.
  form->TV->setCurrentItem(photos);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Root(0)->isExpanded());
  QStringList captions = ChildCaptions(Root(0));
  captions.sort();
  EXPECT_EQ(captions, (QStringList{"Music", "Photos"}));
  ASSERT_NE(form->TV->currentItem(), nullptr);
  EXPECT_EQ(form->CurrentLocalFolder(), PathOf(form->TV->currentItem()));

  // The same under a root never read: its expansion deletes the very node
  // being made current, which must wait until the tree is done with it.
  auto* stray = new QTreeWidgetItem(Root(1));
  form->TV->setCurrentItem(stray);
  QCoreApplication::processEvents();
  EXPECT_TRUE(Root(1)->isExpanded() || Root(1)->childCount() == 0);
  ASSERT_NE(form->TV->currentItem(), nullptr);
  EXPECT_EQ(form->Edit2->text().isEmpty(), form->CurrentLocalFolder().isEmpty());
}

TEST_F(LocalTreeTest, AFolderThatCannotBeReadEndsWithoutChildren) {
  MakeFolder(Disk(2) + "/gone/inner");
  Show();
  Root(3)->setExpanded(true);
  ASSERT_EQ(Root(3)->childCount(), 1);
  QTreeWidgetItem* gone = Root(3)->child(0);
  ASSERT_TRUE(QDir(Disk(2) + "/gone").removeRecursively());
  gone->setExpanded(true);
  EXPECT_EQ(gone->childCount(), 0);
  form->TV->setCurrentItem(gone);
  EXPECT_EQ(form->FilesView->topLevelItemCount(), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(LocalTreeTest, ThePathBoxShortensAsThePaneNarrowsAndGrowsBackAsItWidens) {
  const QString deep = Disk(1) + "/Documents and Settings/User/My Documents";
  MakeFolder(deep);
  Show();
  ASSERT_NE(Open(Root(2), {"Documents and Settings", "User", "My Documents"}), nullptr);
  EXPECT_EQ(form->CurrentLocalFolder(), deep);
  const QFontMetrics metrics = form->Edit2->fontMetrics();
  const auto fits = [&] {
    return metrics.horizontalAdvance(form->Edit2->text()) <= form->Edit2->width() - 4;
  };
  const int full = metrics.horizontalAdvance(deep);
  const int total = form->Splitter1->sizes()[0] + form->Splitter1->sizes()[1];

  form->Splitter1->setSizes({full + 60, total - full - 60});
  EXPECT_EQ(form->Edit2->text(), deep);

  // The pane leaves the box 20 pixels less than its own width.
  form->Splitter1->setSizes({metrics.horizontalAdvance("/.../User/My Documents") + 20, total / 2});
  EXPECT_EQ(form->Edit2->text(), "/.../User/My Documents");
  EXPECT_TRUE(fits());

  form->Splitter1->setSizes({metrics.horizontalAdvance(".../My Documents") + 19, total});
  EXPECT_EQ(form->Edit2->text(), "My Documents");

  form->Splitter1->setSizes({full + 60, total - full - 60});
  EXPECT_EQ(form->Edit2->text(), deep);
}

TEST_F(LocalTreeTest, RefreshListsTheFolderAgainWithoutRereadingTheTree) {
  Show();
  Root(2)->setExpanded(true);
  EXPECT_EQ(Root(2)->childCount(), 0);
  form->TV->setCurrentItem(Root(2));
  EXPECT_EQ(form->FilesView->topLevelItemCount(), 0);
  MakeFile(Disk(1) + "/new.mp3");
  MakeFolder(Disk(1) + "/New folder");
  form->btn_RefreshLocal->trigger();
  EXPECT_EQ(form->FilesView->Captions(), QStringList{"new.mp3"});
  EXPECT_EQ(Root(2)->childCount(), 0);
  MakeFile(Disk(1) + "/after download.amr");
  form->RebuildLocalFileList();
  EXPECT_EQ(form->FilesView->Captions(), (QStringList{"after download.amr", "new.mp3"}));
}

}  // namespace
