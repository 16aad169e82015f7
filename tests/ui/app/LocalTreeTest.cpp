// SPDX-License-Identifier: GPL-3.0-or-later
// The local tree: its roots, the sub-folders read at each expansion, the path
// box that follows the selection and the pane's width.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "FolderReading.h"
#include "ImageLists.h"
#include "LocalFixture.h"
#include "PaneSplitter.h"
#include "PathShortening.h"

namespace {

using telefilo::TMainForm;

// The node's image index from its role; toInt gives 0 when the role is unset.
int Image(const QTreeWidgetItem* node) { return node->data(0, TMainForm::kNodeImageRole).toInt(); }
int SelectedImage(const QTreeWidgetItem* node) {
  return node->data(0, TMainForm::kNodeSelectedImageRole).toInt();
}
// An unread folder carries exactly one child with an empty caption and no folder data. That child
// gives the expand arrow until a read replaces it.
bool HasOnlyAPlaceholder(const QTreeWidgetItem* node) {
  return node->childCount() == 1 && node->child(0)->text(0).isEmpty() &&
         !node->child(0)->data(0, TMainForm::kDirNameRole).isValid();
}

class LocalTreeTest : public LocalWindowTest {};

TEST_F(LocalTreeTest, RootsAreDesktopDocumentsAndTheDisksAndTheDesktopIsShown) {
  MakeFile(Desktop() + "/wallpaper.jpg");
  Show();
  // Two user folders, then the two disk roots that the fixture's SetDiskRootsSource supplies.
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
    // No root is read at show, not even the current one: listing its files does not read its
    // sub-folders.
    EXPECT_TRUE(HasOnlyAPlaceholder(Root(i)));
  }
  EXPECT_EQ(form->TV->currentItem(), Root(0));
  EXPECT_EQ(form->CurrentLocalFolder(), Desktop());
  EXPECT_EQ(form->FilesView->Captions(), QStringList{"wallpaper.jpg"});
  EXPECT_FALSE(form->Edit2->text().isEmpty());
  // The path box may be shortened with "...". section("...", -1) takes the text after the last
  // "..." (the whole text when there is none), and that tail must end the real path.
  EXPECT_TRUE(Desktop().endsWith(form->Edit2->text().section("...", -1)));
}

TEST_F(LocalTreeTest, TheHomeFolderStandsInForAMissingDesktopOrDocumentsFolder) {
  // The caption a root takes when the home folder stands in for a missing one.
  const QString homeName = telefilo::LastPathComponent(home.path());
  MakeFolder(Disk(2) + "/My papers/2005");
  MakeFile(home.filePath("at home.jpg"));
  struct Case {
    const char* what;
    std::function<void()> arrange;
    QStringList captions;  // of the user's roots
    QStringList paths;
  };
  const Case cases[] = {
      {"no Documents",
       [&] { ASSERT_TRUE(QDir(Documents()).removeRecursively()); },
       {"Desktop", homeName},
       {Desktop(), home.path()}},
      {"no Desktop",
       [&] { ASSERT_TRUE(QDir(Desktop()).removeRecursively()); },
       {homeName, "Documents"},
       {home.path(), Documents()}},
      {"neither",
       [&] {
         ASSERT_TRUE(QDir(Desktop()).removeRecursively());
         ASSERT_TRUE(QDir(Documents()).removeRecursively());
       },
       {homeName},
       {home.path()}},
      {"Documents a link to a folder elsewhere",
       [&] {
         ASSERT_TRUE(QDir(Documents()).removeRecursively());
         ASSERT_TRUE(QFile::link(Disk(2) + "/My papers", Documents()));
       },
       {"Desktop", "Documents"},
       {Desktop(), Documents()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes a link left by the previous case; on a real folder QFile::remove fails and changes
    // nothing. Both folders are then made again, so each case starts from the same state.
    QFile::remove(Documents());
    MakeFolder(Desktop());
    MakeFolder(Documents());
    ASSERT_NO_FATAL_FAILURE(c.arrange());
    // A new window, so its roots are built from the folders as this case left them.
    MakeForm();
    ASSERT_NO_FATAL_FAILURE(Show());
    const int users = static_cast<int>(c.captions.size());
    ASSERT_EQ(form->TV->topLevelItemCount(), users + 2);
    for (int i = 0; i < users; ++i) {
      EXPECT_EQ(Root(i)->text(0), c.captions[i]);
      EXPECT_EQ(PathOf(Root(i)), c.paths[i]);
    }
    // The disks follow the user roots directly, however many of those there are.
    EXPECT_EQ(PathOf(Root(users)), Disk(1));
    // The first root is shown.
    EXPECT_EQ(form->TV->currentItem(), Root(0));
    EXPECT_EQ(form->CurrentLocalFolder(), c.paths[0]);
    if (c.paths[0] == home.path()) {
      EXPECT_EQ(form->FilesView->Captions(), QStringList{"at home.jpg"});
    }
    // A root that is a link is a folder like any other.
    if (c.captions.contains("Documents")) {
      QTreeWidgetItem* documents = Root(static_cast<int>(c.captions.indexOf("Documents")));
      Expand(documents);
      // Through the link the read finds the target's "2005". A plain Documents folder made by the
      // loop is empty.
      EXPECT_EQ(ChildCaptions(documents),
                QFileInfo(Documents()).isSymLink() ? QStringList{"2005"} : QStringList{});
    }
  }
}

TEST_F(LocalTreeTest, ExpandingReadsTheSubFoldersEachTimeSortedByName) {
  // ".git" and ".config" are hidden and must not appear among the children.
  for (const char* folder : {"video 10", "Pictures/2005", ".git", ".config", "Video 9", "music"}) {
    MakeFolder(Disk(1) + "/" + folder);
  }
  MakeFolder(Disk(1) + "/music/.git");
  MakeFile(Disk(1) + "/notes.jpg");
  Show();
  QTreeWidgetItem* disk = Root(2);
  Expand(disk);
  // Letter case aside, numbers by value.
  const QStringList sorted = {"music", "Pictures", "Video 9", "video 10"};
  ASSERT_EQ(ChildCaptions(disk), sorted);
  for (int i = 0; i < disk->childCount(); ++i) {
    QTreeWidgetItem* child = disk->child(i);
    // A child's path is its parent's path, a slash, and its caption.
    EXPECT_EQ(PathOf(child), Disk(1) + "/" + child->text(0));
    EXPECT_EQ(Image(child), telefilo::kTreeFolder);
    EXPECT_EQ(SelectedImage(child), telefilo::kTreeFolderOpen);
    EXPECT_TRUE(HasOnlyAPlaceholder(child));
  }

  // A folder holding only .git has no sub-folders to show.
  QTreeWidgetItem* music = disk->child(0);
  // music holds only a hidden folder: its read removes the placeholder and adds nothing, and the
  // test expects the node to end collapsed.
  Expand(music);
  EXPECT_EQ(music->childCount(), 0);
  EXPECT_FALSE(music->isExpanded());

  // Collapsed and expanded again: read again, children collapsed.
  QTreeWidgetItem* pictures = disk->child(1);
  Expand(pictures);
  ASSERT_EQ(pictures->childCount(), 1);
  // Collapsed, then a folder is added on disk: the next expansion must read again, so "Added
  // later" appears first, and the rebuilt Pictures node comes back collapsed.
  disk->setExpanded(false);
  MakeFolder(Disk(1) + "/Added later");
  Expand(disk);
  EXPECT_EQ(ChildCaptions(disk), QStringList{"Added later"} + sorted);
  for (int i = 0; i < disk->childCount(); ++i) EXPECT_FALSE(disk->child(i)->isExpanded());
}

// No placeholder, at any depth, has children of its own.
bool PlaceholdersAreEmpty(const QTreeWidgetItem* node) {
  for (int i = 0; i < node->childCount(); ++i) {
    const QTreeWidgetItem* child = node->child(i);
    if (!child->data(0, TMainForm::kDirNameRole).isValid() && child->childCount() > 0) return false;
    if (!PlaceholdersAreEmpty(child)) return false;
  }
  return true;
}

TEST_F(LocalTreeTest, TheStarKeyExpandsWhatIsReadAndEnds) {
  for (const char* folder : {"a/b/c", "a/d", "e"}) MakeFolder(Disk(1) + "/" + folder);
  Show();
  // Expanding without end would never give the test back; a bound ends it.
  int expansions = 0;
  QObject::connect(form->TV, &QTreeWidget::itemExpanded, form.data(), [&expansions] {
    if (++expansions > 10000) {
      std::fprintf(stderr, "the tree goes on expanding\n");
      std::abort();
    }
  });
  struct Case {
    const char* what;
    bool readFirst;  // the root's sub-folders already read
  };
  // "unread" starts from the root's placeholder; "read" starts from children already read by an
  // expansion.
  const Case cases[] = {{"unread", false}, {"read", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTreeWidgetItem* disk = Root(2);
    // Collapsed first, so the star key always starts from a collapsed root.
    disk->setExpanded(false);
    if (c.readFirst) {
      ASSERT_NO_FATAL_FAILURE(Expand(disk));
    }
    form->TV->setCurrentItem(disk);
    form->TV->setFocus();
    // Delivered directly to the tree with "*" as its text, the key that expands everything under
    // the current node.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Asterisk, Qt::NoModifier, QStringLiteral("*"));
    QCoreApplication::sendEvent(form->TV, &press);
    ASSERT_TRUE(SettleLocal());
    EXPECT_TRUE(PlaceholdersAreEmpty(disk));
    EXPECT_TRUE(disk->isExpanded());
    // Expanding everything must not change the top level: only "a" and "e".
    EXPECT_EQ(ChildCaptions(disk), (QStringList{"a", "e"}));
  }
}

TEST_F(LocalTreeTest, SpecialFilesAreNeverFoldersNorMediaFiles) {
  const QString disk = Disk(1);
  MakeFolder(disk + "/elsewhere/inner");
  MakeFile(disk + "/elsewhere/real.jpg", "12345");
  const auto fifo = [](const QString& path) { return ::mkfifo(path.toLocal8Bit(), 0600) == 0; };
  const auto socket = [](const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    // sun_path is a fixed-size array. A path that fills it leaves no room for the terminating
    // zero, so the case fails instead. Shorter paths stay terminated because the address was
    // zero-initialised.
    if (name.size() >= static_cast<qsizetype>(sizeof address.sun_path)) return false;
    std::memcpy(address.sun_path, name.constData(), name.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding creates the socket file; closing the descriptor leaves that file on disk.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
  };
  // Relative targets resolve against the link's own folder, here Disk(1).
  const auto link = [](const char* target) {
    return [target](const QString& path) { return ::symlink(target, path.toLocal8Bit()) == 0; };
  };
  const auto folder = [](const QString& path) { return QDir().mkdir(path); };
  const auto file = [](const QString& path) {
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write("abc") == 3;
  };
  struct Case {
    const char* name;
    std::function<bool(const QString&)> make;
    bool folder;  // a node of the tree
    bool listed;  // a row of the list
  };
  // Only links that lead to a folder become tree nodes, and only links to a regular file become
  // rows. Links to a device, a pipe or nothing become neither.
  const Case cases[] = {
      {"pipe.mp3", fifo, false, false},
      {"socket.jpg", socket, false, false},
      {"null.jpg", link("/dev/null"), false, false},
      {"broken.mp3", link("nowhere.mp3"), false, false},
      {"broken folder", link("nowhere"), false, false},
      {"to pipe.mp3", link("pipe.mp3"), false, false},
      {"m linked folder", link("elsewhere"), true, false},
      {"linked.jpg", link("elsewhere/real.jpg"), false, true},
      {"folder.mp3", folder, true, false},
      {"folder 2", folder, true, false},
      {"Folder 10", folder, true, false},
      {"zeta", folder, true, false},
      {"tone.mid", file, false, true},
  };
  // "elsewhere" is the real folder made above, so it starts the expected list.
  QStringList folders{"elsewhere"};
  QStringList listed;
  for (const Case& c : cases) {
    ASSERT_TRUE(c.make(disk + "/" + c.name)) << c.name;
    if (c.folder) folders.append(c.name);
    if (c.listed) listed.append(c.name);
  }
  // A device node needs the right to make one.
  const bool device =
      ::mknod((disk + "/device.mp3").toLocal8Bit(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  if (!device) std::fprintf(stderr, "no device node made: %s\n", std::strerror(errno));

  Show();
  Expand(Root(2));
  Select(Root(2));
  // The tree's own folder comparator, checked against a fixed list so the expectation does not
  // simply repeat the code under test.
  const telefilo::FolderNameOrder order;
  std::sort(folders.begin(), folders.end(), order);
  EXPECT_EQ(folders, (QStringList{"elsewhere", "folder 2", "Folder 10", "folder.mp3",
                                  "m linked folder", "zeta"}));
  EXPECT_EQ(ChildCaptions(Root(2)), folders);
  QStringList rows = form->FilesView->Captions();
  rows.sort();
  listed.sort();
  EXPECT_EQ(rows, listed);
  // The row shows the target's size, 5 bytes for "12345", not the size of the link itself.
  EXPECT_EQ(Row("linked.jpg")->text(1), "5");
  // The link to a folder reads as the folder it leads to.
  QTreeWidgetItem* linked = Root(2)->child(static_cast<int>(folders.indexOf("m linked folder")));
  // The node keeps the link's own path, not the target's.
  EXPECT_EQ(PathOf(linked), disk + "/m linked folder");
  Expand(linked);
  EXPECT_EQ(ChildCaptions(linked), QStringList{"inner"});
  Select(linked);
  EXPECT_EQ(form->FilesView->Captions(), QStringList{"real.jpg"});
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
}

TEST_F(LocalTreeTest, SelectingAFolderUnderACollapsedParentReadsTheParentAgainSafely) {
  MakeFolder(Desktop() + "/Photos/2005");
  Show();
  QTreeWidgetItem* photos = Open(Root(0), {"Photos"});
  ASSERT_NE(photos, nullptr);
  // The root is collapsed and the selection moved away; Music is added so that a re-read of the
  // root can be seen.
  Root(0)->setExpanded(false);
  form->TV->setCurrentItem(Root(1));
  MakeFolder(Desktop() + "/Music");
  // Made current while hidden: the tree expands the collapsed parent to
  // show it, and that expansion reads the parent again.
  form->TV->setCurrentItem(photos);
  ASSERT_TRUE(SettleLocal());
  EXPECT_TRUE(Root(0)->isExpanded());
  // Sorted because only which children exist is checked here.
  QStringList captions = ChildCaptions(Root(0));
  captions.sort();
  EXPECT_EQ(captions, (QStringList{"Music", "Photos"}));
  ASSERT_NE(form->TV->currentItem(), nullptr);
  EXPECT_EQ(form->CurrentLocalFolder(), PathOf(form->TV->currentItem()));

  // The same under a root never read: its expansion deletes the very node
  // being made current, which must wait until the tree is done with it.
  auto* stray = new QTreeWidgetItem(Root(1));
  form->TV->setCurrentItem(stray);
  ASSERT_TRUE(SettleLocal());
  // Documents is empty, so after its read it may hold no children and stay collapsed.
  EXPECT_TRUE(Root(1)->isExpanded() || Root(1)->childCount() == 0);
  ASSERT_NE(form->TV->currentItem(), nullptr);
  // The path box is empty exactly when there is no current folder.
  EXPECT_EQ(form->Edit2->text().isEmpty(), form->CurrentLocalFolder().isEmpty());
}

TEST_F(LocalTreeTest, AFolderThatCannotBeReadEndsWithoutChildren) {
  MakeFolder(Disk(2) + "/gone/inner");
  Show();
  Expand(Root(3));
  ASSERT_EQ(Root(3)->childCount(), 1);
  QTreeWidgetItem* gone = Root(3)->child(0);
  // Removed after its parent's read, so the node exists but its folder does not.
  ASSERT_TRUE(QDir(Disk(2) + "/gone").removeRecursively());
  Expand(gone);
  // The failed read leaves no children and no placeholder, and raises no message box.
  EXPECT_EQ(gone->childCount(), 0);
  Select(gone);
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
  // Fits when the text is no wider than the box less 4 pixels, the same allowance CheckPath passes
  // to ShortenPathForWidth.
  const auto fits = [&] {
    return metrics.horizontalAdvance(form->Edit2->text()) <= form->Edit2->width() - 4;
  };
  const int full = metrics.horizontalAdvance(deep);
  // The two panes' sum, so each setSizes below keeps the window's overall width.
  const int total = form->Splitter1->sizes()[0] + form->Splitter1->sizes()[1];

  // 60 pixels beyond the full path's width: the whole path is shown.
  form->Splitter1->setSizes({full + 60, total - full - 60});
  EXPECT_EQ(form->Edit2->text(), deep);

  // The pane leaves the box 20 pixels less than its own width.
  form->Splitter1->setSizes({metrics.horizontalAdvance("/.../User/My Documents") + 20, total / 2});
  EXPECT_EQ(form->Edit2->text(), "/.../User/My Documents");
  EXPECT_TRUE(fits());

  // One pixel short of fitting ".../My Documents", so only the last component is left.
  form->Splitter1->setSizes({metrics.horizontalAdvance(".../My Documents") + 19, total});
  EXPECT_EQ(form->Edit2->text(), "My Documents");

  // Widening brings back the full path, so the text is shortened again from the folder's path
  // rather than from what was shown.
  form->Splitter1->setSizes({full + 60, total - full - 60});
  EXPECT_EQ(form->Edit2->text(), deep);
}

TEST_F(LocalTreeTest, RefreshListsTheFolderAgainWithoutRereadingTheTree) {
  Show();
  Expand(Root(2));
  // Disk 1 has no sub-folders, so its read leaves no children.
  EXPECT_EQ(Root(2)->childCount(), 0);
  Select(Root(2));
  EXPECT_EQ(form->FilesView->topLevelItemCount(), 0);
  MakeFile(Disk(1) + "/new.mp3");
  MakeFolder(Disk(1) + "/New folder");
  // The relisting finds new.mp3, but "New folder" must not appear in the tree.
  Refresh();
  EXPECT_EQ(form->FilesView->Captions(), QStringList{"new.mp3"});
  EXPECT_EQ(Root(2)->childCount(), 0);
  MakeFile(Disk(1) + "/after download.amr");
  // Called directly, the same relisting as the button; its read runs off the window's thread,
  // hence the settle.
  form->RebuildLocalFileList();
  ASSERT_TRUE(SettleLocal());
  EXPECT_EQ(form->FilesView->Captions(), (QStringList{"after download.amr", "new.mp3"}));
}

// Every folder node below `node`, `node` included; placeholders left out.
void CollectFolders(QTreeWidgetItem* node, QList<QTreeWidgetItem*>& out) {
  // Placeholders carry no folder data; the walk stops there.
  if (!node->data(0, TMainForm::kDirNameRole).isValid()) return;
  out.append(node);
  for (int i = 0; i < node->childCount(); ++i) CollectFolders(node->child(i), out);
}

TEST_F(LocalTreeTest, FoldersWhoseNamesAreNotValidTextListTheirOwnFiles) {
  // Latin-1 folder names that differ in one byte: both show as "d\uFFFD".
  const QByteArray disk = QFile::encodeName(Disk(1));
  // A single 0xE9 or 0xE8 byte is not valid UTF-8, so both names decode to the same caption.
  for (const QByteArray& name : {QByteArray("/d\xE9"), QByteArray("/d\xE8")}) {
    ASSERT_EQ(::mkdir((disk + name).constData(), 0755), 0);
    // Each folder holds one file named from the hex of its name bytes: "/d\xE9" gives "in
    // 2f64e9.jpg". The listed name thus tells which folder was read.
    MakeRawFile(disk + name + "/in " + name.toHex() + ".jpg", "x");
  }
  Show();
  Expand(Root(2));
  ASSERT_EQ(ChildCaptions(Root(2)),
            (QStringList{QStringLiteral("d\uFFFD"), QStringLiteral("d\uFFFD")}));
  QStringList listed;
  for (int i = 0; i < 2; ++i) {
    // With identical captions, only the node's raw path bytes can reach the right folder.
    Select(Root(2)->child(i));
    listed += form->FilesView->Captions();
  }
  listed.sort();
  // Each folder lists its own file: the names tell the folders apart.
  EXPECT_EQ(listed, (QStringList{"in 2f64e8.jpg", "in 2f64e9.jpg"}));
}

class LocalTreeReReadTest : public LocalTreeTest {
 protected:
  // Disk 1 holds a/b/c and x/y, with a media file named after each folder.
  void SetUp() override {
    LocalTreeTest::SetUp();
    for (const char* folder : {"a/b/c", "x/y"}) MakeFolder(Disk(1) + "/" + folder);
    // "" stands for Disk(1) itself. Each folder gets "<its name>.jpg" and notes.txt; the text file
    // is not listed, so each list holds one row naming its folder.
    for (const char* folder : {"", "/a", "/a/b", "/a/b/c", "/x", "/x/y"}) {
      const QString path = Disk(1) + folder;
      MakeFile(path + "/" + telefilo::LastPathComponent(path) + ".jpg");
      MakeFile(path + "/notes.txt");
    }
  }

  QList<QTreeWidgetItem*> AllFolders() const {
    QList<QTreeWidgetItem*> nodes;
    for (int i = 0; i < form->TV->topLevelItemCount(); ++i) CollectFolders(Root(i), nodes);
    return nodes;
  }

  // The current node is in the tree and the path box shows its folder.
  void CheckPath() {
    QTreeWidgetItem* current = form->TV->currentItem();
    ASSERT_NE(current, nullptr);
    // A node deleted by a re-read would still be reported current but no longer be found in the
    // tree.
    ASSERT_TRUE(AllFolders().contains(current)) << "a node no longer in the tree";
    const QString folder = PathOf(current);
    EXPECT_EQ(form->CurrentLocalFolder(), folder);
    const QFontMetrics metrics = form->Edit2->fontMetrics();
    // The expected text is computed with the box's own metrics and the same 4-pixel allowance.
    EXPECT_EQ(form->Edit2->text(),
              telefilo::ShortenPathForWidth(
                  folder, [&](const QString& text) { return metrics.horizontalAdvance(text); },
                  form->Edit2->width() - 4));
  }

  // At once the path box, once the reads have ended the list too, show the
  // current node's folder. The node may change meanwhile: a parent that the
  // tree expanded to show it is read again and takes over.
  void CheckCurrent(const char* after) {
    SCOPED_TRACE(after);
    // Checked before the settle, so the path box must be right at once; the list is checked only
    // after the reads end.
    ASSERT_NO_FATAL_FAILURE(CheckPath());
    ASSERT_TRUE(SettleLocal());
    ASSERT_NO_FATAL_FAILURE(CheckPath());
    EXPECT_EQ(form->FilesView->Captions(),
              QStringList{telefilo::LastPathComponent(PathOf(form->TV->currentItem())) + ".jpg"});
  }
};

TEST_F(LocalTreeReReadTest, AReReadThatRemovesTheCurrentNodeHandsOverToItsNearestAncestor) {
  Show();
  QTreeWidgetItem* b = Open(Root(2), {"a", "b"});
  ASSERT_NE(b, nullptr);
  ASSERT_NO_FATAL_FAILURE(CheckCurrent("b selected"));
  // Collapsing hides b, but b stays current and its list stays valid.
  Root(2)->setExpanded(false);
  ASSERT_NO_FATAL_FAILURE(CheckCurrent("its root collapsed"));
  // The expansion reads the root again, replacing its children and so deleting b; the root, b's
  // nearest ancestor left, becomes current.
  Expand(Root(2));
  EXPECT_EQ(form->TV->currentItem(), Root(2));
  ASSERT_NO_FATAL_FAILURE(CheckCurrent("its root expanded again"));
  EXPECT_EQ(ChildCaptions(Root(2)), (QStringList{"a", "x"}));
}

TEST_F(LocalTreeReReadTest, ExpandingAHiddenNodeAboveTheCurrentOneHandsOverTwice) {
  Show();
  QTreeWidgetItem* y = Open(Root(2), {"x", "y"});
  ASSERT_NE(y, nullptr);
  QTreeWidgetItem* x = y->parent();
  // Both collapsed, so y is hidden and x itself sits under a collapsed root.
  x->setExpanded(false);
  Root(2)->setExpanded(false);
  // x's re-read hands over to x; to show x the tree expands its root,
  // whose re-read, queued behind, hands over once more.
  x->setExpanded(true);
  // Runs the handlers already queued once; CheckCurrent then settles whatever the second hand-over
  // still has pending.
  QCoreApplication::processEvents();
  ASSERT_NO_FATAL_FAILURE(CheckCurrent("x expanded"));
  EXPECT_EQ(form->TV->currentItem(), Root(2));
  EXPECT_EQ(ChildCaptions(Root(2)), (QStringList{"a", "x"}));
}

TEST_F(LocalTreeReReadTest, RandomTreeOperationsKeepTheCurrentNodeAndItsList) {
  Show();
  Select(Root(2));
  // A new seed on every run, printed with any failure so that run can be repeated with it.
  const quint32 seed = QRandomGenerator::global()->generate();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  QRandomGenerator random(seed);
  for (int step = 0; step < 400; ++step) {
    // Disk 1's folders, hidden ones too (under collapsed nodes): the tree
    // expands a hidden node's parents to make it current.
    QList<QTreeWidgetItem*> nodes;
    CollectFolders(Root(2), nodes);
    // bounded gives an index from 0 to size minus 1. The list is never empty because Root(2) has
    // folder data and is always collected.
    QTreeWidgetItem* node = nodes[random.bounded(static_cast<int>(nodes.size()))];
    const char* operations[] = {"select", "expand", "collapse", "refresh"};
    // 0 to 3; 3 falls through to default and refreshes.
    const int operation = random.bounded(4);
    switch (operation) {
      case 0:
        form->TV->setCurrentItem(node);
        break;
      case 1:
        node->setExpanded(true);
        break;
      case 2:
        node->setExpanded(false);
        break;
      default:
        form->btn_RefreshLocal->trigger();
    }
    // Runs the handlers queued by the operation before the immediate path-box check.
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(CheckCurrent(operations[operation])) << "step " << step;
  }
}

}  // namespace
