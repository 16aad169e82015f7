// SPDX-License-Identifier: GPL-3.0-or-later
// A network share whose server is gone, linked from the Desktop and standing
// in for the Documents folder: the window shows at once, and browsing goes
// on while the share never answers.
#include <dirent.h>
#include <unistd.h>

#include <QLabel>
#include <chrono>
#include <memory>
#include <string>

#include "DeadMount.h"
#include "DiskRoots.h"
#include "FolderReading.h"
#include "LocalFixture.h"
#include "Pacing.h"

extern std::string g_noMountNamespace;

namespace {

// The names of `folder` in the order the file system lists them.
QStringList DirectoryOrder(const QString& folder) {
  QStringList names;
  if (DIR* dir = ::opendir(QFile::encodeName(folder).constData())) {
    while (const dirent* entry = ::readdir(dir)) names.append(QFile::decodeName(entry->d_name));
    ::closedir(dir);
  }
  return names;
}

class DeadMountTest : public LocalWindowTest {
 protected:
  void SetUp() override {
    if (!g_noMountNamespace.empty()) GTEST_SKIP() << g_noMountNamespace;
    LocalWindowTest::SetUp();
    windowSetUp = true;
    share = home.filePath("share");
    MakeFolder(share);
    // The source names a disk of this machine, as a FUSE disk's often does:
    // the share then also counts as a disk root.
    for (const telefilo::MountedVolume& volume : telefilo::MountedVolumes()) {
      if (volume.mountPoint == "/" && telefilo::IsBlockDevice(volume.device))
        source = volume.device;
    }
    dead = std::make_unique<DeadMount>(share, source);
    if (!dead->ok()) GTEST_SKIP() << dead->why();

    MakeFile(Desktop() + "/a.jpg");
    MakeFolder(Desktop() + "/Music");
    ASSERT_TRUE(QFile::link(share, Desktop() + "/NAS"));
    ASSERT_TRUE(QFile::link(share + "/song.mp3", Desktop() + "/song.mp3"));
    ASSERT_TRUE(QDir(Documents()).removeRecursively());
    ASSERT_TRUE(QFile::link(share + "/Documents", Documents()));
  }

  void TearDown() override {
    if (dead) {
      dead->Release();
      EXPECT_FALSE(dead->Fired()) << "something waited on the dead share until the watchdog";
    }
    if (windowSetUp) LocalWindowTest::TearDown();
  }

  // The disk roots come from this machine's mount table, the share's among them.
  void ShowWithTheMachinesDisks() {
    form->SetDiskRootsSource({});
    form->resize(telefilo::TMainForm::kDesignClientWidth, telefilo::TMainForm::kDesignClientHeight);
    form->show();
  }

  // Whether the reads of the Desktop that follow leave its link `name` out,
  // an earlier read having been stuck on it long enough.
  bool LeftOut(const QString& name) const {
    return telefilo::LinkLeftOut(Desktop(), name,
                                 telefilo::Pacing::Scaled(telefilo::TMainForm::kReadingDelayMs));
  }

  bool ListShows(const QStringList& captions) const {
    QStringList rows = form->FilesView->Captions();
    rows.sort();
    return rows == captions;
  }

  bool windowSetUp = false;
  QString share;
  QByteArray source = "share";
  std::unique_ptr<DeadMount> dead;
};

TEST_F(DeadMountTest, TheWindowShowsAndBrowsingGoesOnWhileTheShareNeverAnswers) {
  ShowWithTheMachinesDisks();
  // The roots, and the Desktop listed as far as it can be without the share.
  ASSERT_TRUE(RunEventsUntil([&] { return Row("a.jpg") && form->ReadingLabel->isVisible(); }));
  EXPECT_EQ(form->ReadingLabel->text(), "Reading...");
  EXPECT_EQ(Root(0)->text(0), "Desktop");
  EXPECT_EQ(Root(1)->text(0), "Documents");
  EXPECT_EQ(PathOf(Root(1)), Documents());
  if (source != "share") {
    QStringList paths;
    for (int i = 2; i < form->TV->topLevelItemCount(); ++i) paths.append(PathOf(Root(i)));
    EXPECT_TRUE(paths.contains(share)) << paths.join(", ").toStdString();
  }

  // The Desktop's own folder shows while its link to the share is asked.
  // The list's read, stuck on the song, has it left out by then: however
  // the folder lists them, the tree's read gets stuck on the link NAS.
  ASSERT_TRUE(RunEventsUntil([&] { return LeftOut("song.mp3"); }));
  QTreeWidgetItem* desktop = Root(0);
  desktop->setExpanded(true);
  ASSERT_TRUE(RunEventsUntil([&] { return ChildCaptions(desktop) == QStringList{"Music"}; }));
  EXPECT_TRUE(form->LocalReadsPending());

  // Documents lies on the share: "Reading..." in the list and in the tree.
  QTreeWidgetItem* documents = Root(1);
  form->TV->setCurrentItem(documents);
  documents->setExpanded(true);
  ASSERT_TRUE(RunEventsUntil([&] {
    return form->ReadingLabel->isVisible() && ChildCaptions(documents) == QStringList{"Reading..."};
  }));
  EXPECT_EQ(form->FilesView->topLevelItemCount(), 0);
  EXPECT_EQ(form->CurrentLocalFolder(), Documents());

  ASSERT_TRUE(RunEventsUntil([&] { return LeftOut("NAS"); }));

  // Collapsing drops the reads under way. The user moves on: the Desktop
  // read anew leaves out its links to the share, still stuck elsewhere, and
  // shows the rest in full at once.
  documents->setExpanded(false);
  desktop->setExpanded(false);
  EXPECT_EQ(ChildCaptions(documents), QStringList{""});
  Select(desktop);
  EXPECT_TRUE(ListShows({"a.jpg"}));
  EXPECT_FALSE(form->ReadingLabel->isVisible());
  Expand(desktop);
  EXPECT_EQ(ChildCaptions(desktop), QStringList{"Music"});
  Select(desktop->child(0));
  EXPECT_EQ(form->CurrentLocalFolder(), Desktop() + "/Music");
  EXPECT_EQ(form->FilesView->topLevelItemCount(), 0);
  EXPECT_FALSE(form->ReadingLabel->isVisible());
  // Asking for the share's folder again adds no read of its own.
  const int running = form->LocalReadsRunning();
  form->TV->setCurrentItem(documents);
  form->TV->setCurrentItem(desktop);
  ASSERT_TRUE(SettleLocal());
  EXPECT_EQ(form->LocalReadsRunning(), running);
}

TEST_F(DeadMountTest, WhatTheShareSaysAfterTheUserMovedOnIsDropped) {
  // Links that work, after the stuck one in the order the Desktop is read:
  // the read reaches them once the share fails, when nobody wants it.
  const auto aToneAfterTheSong = [&] {
    const QStringList order = DirectoryOrder(Desktop());
    for (const QString& name : order.mid(order.indexOf("song.mp3")))
      if (name.endsWith(".mid")) return true;
    return false;
  };
  QStringList tones;
  for (int i = 0; i < 40 && !aToneAfterTheSong(); ++i) {
    tones.append(QStringLiteral("tone %1.mid").arg(QString::number(i)));
    MakeFile(Desktop() + "/" + tones.last() + ".real");
    ASSERT_TRUE(QFile::link(tones.last() + ".real", Desktop() + "/" + tones.last()));
  }
  ASSERT_TRUE(aToneAfterTheSong());
  MakeFile(Disk(1) + "/b.jpg");

  form->resize(telefilo::TMainForm::kDesignClientWidth, telefilo::TMainForm::kDesignClientHeight);
  form->show();
  ASSERT_TRUE(RunEventsUntil([&] { return Row("a.jpg") && form->ReadingLabel->isVisible(); }));
  // The user moves on while the Desktop's read waits on the share.
  Select(Root(2));
  EXPECT_EQ(form->FilesView->Captions(), QStringList{"b.jpg"});

  dead->Release();
  ASSERT_TRUE(RunEventsUntil([&] { return form->LocalReadsRunning() == 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(form->CurrentLocalFolder(), Disk(1));
  EXPECT_EQ(form->FilesView->Captions(), QStringList{"b.jpg"});
  EXPECT_FALSE(form->ReadingLabel->isVisible());
  // The Desktop read anew lists every tone, the song on the share not.
  Select(Root(0));
  tones.append("a.jpg");
  tones.sort();
  EXPECT_TRUE(ListShows(tones)) << form->FilesView->Captions().join(", ").toStdString();
}

TEST_F(DeadMountTest, ManyFoldersLinkingToTheShareStillListTheRest) {
  // More folders than there are reader threads, each linking to the share
  // twice: every one still lists what it holds itself.
  constexpr int kFolders = 12;
  for (int i = 0; i < kFolders; ++i) {
    const QString folder = Disk(1) + QStringLiteral("/f%1").arg(QString::number(i));
    MakeFolder(folder + "/sub");
    MakeFile(folder + QStringLiteral("/f%1.jpg").arg(QString::number(i)));
    ASSERT_TRUE(QFile::link(share + "/song.mp3", folder + "/song.mp3"));
    ASSERT_TRUE(QFile::link(share, folder + "/NAS"));
  }
  form->resize(telefilo::TMainForm::kDesignClientWidth, telefilo::TMainForm::kDesignClientHeight);
  form->show();
  ASSERT_TRUE(RunEventsUntil([&] { return form->TV->topLevelItemCount() == 4; }));
  QTreeWidgetItem* disk = Root(2);
  disk->setExpanded(true);
  ASSERT_TRUE(RunEventsUntil([&] { return disk->childCount() == kFolders; }));
  for (int i = 0; i < kFolders; ++i) {
    QTreeWidgetItem* folder = disk->child(i);
    SCOPED_TRACE(folder->text(0).toStdString());
    form->TV->setCurrentItem(folder);
    folder->setExpanded(true);
    const QString file = folder->text(0) + ".jpg";
    EXPECT_TRUE(RunEventsUntil([&] {
      return Row(file) && ChildCaptions(folder) == QStringList{"sub"};
    })) << form->FilesView->Captions().join(", ").toStdString();
  }
}

TEST_F(DeadMountTest, ALinkLeftOutJoinsTheListWhenTheFollowUnderWayEnds) {
  // A second share, slow rather than dead: once it goes, the folder under
  // it answers for it.
  const QString slowPoint = home.filePath("slow");
  MakeFolder(slowPoint);
  MakeFile(slowPoint + "/late.mp3", "tune");
  DeadMount slow(slowPoint, "slow");
  ASSERT_TRUE(slow.ok()) << slow.why();
  MakeFile(Disk(1) + "/b.jpg");
  ASSERT_TRUE(QFile::link(slowPoint + "/late.mp3", Disk(1) + "/late.mp3"));
  const auto following = [&] {
    return telefilo::LinkLeftOut(Disk(1), "late.mp3", std::chrono::milliseconds(0));
  };

  form->resize(telefilo::TMainForm::kDesignClientWidth, telefilo::TMainForm::kDesignClientHeight);
  form->show();
  ASSERT_TRUE(RunEventsUntil([&] { return form->TV->topLevelItemCount() == 4; }));
  QTreeWidgetItem* disk = Root(2);
  form->TV->setCurrentItem(disk);
  ASSERT_TRUE(RunEventsUntil([&] { return Row("b.jpg") && following(); }));
  // Away and back: the read anew leaves the link out and ends.
  form->TV->setCurrentItem(Root(3));
  Select(disk);
  EXPECT_EQ(form->FilesView->Captions(), QStringList{"b.jpg"});

  slow.Release();
  ASSERT_TRUE(RunEventsUntil([&] { return Row("late.mp3") != nullptr; }))
      << form->FilesView->Captions().join(", ").toStdString();
  EXPECT_EQ(Row("late.mp3")->text(1), "4");
  EXPECT_FALSE(slow.Fired());
}

TEST_F(DeadMountTest, OpenAndRenameOnAFolderThatStopsAnsweringLeaveTheWindowUsable) {
  MakeFile(Disk(1) + "/p.jpg");
  form->resize(telefilo::TMainForm::kDesignClientWidth, telefilo::TMainForm::kDesignClientHeight);
  form->show();
  ASSERT_TRUE(RunEventsUntil([&] { return form->TV->topLevelItemCount() == 4; }));
  Select(Root(2));
  ASSERT_NE(Row("p.jpg"), nullptr);
  // The disk stops answering with its file listed (and gone from beneath,
  // so nothing is opened or renamed once the disk fails).
  ASSERT_TRUE(QFile::remove(Disk(1) + "/p.jpg"));
  DeadMount gone(Disk(1), "gone");
  ASSERT_TRUE(gone.ok()) << gone.why();

  Row("p.jpg")->setSelected(true);
  form->btn_OpenFile->trigger();
  form->FilesView->CommitCaptionEdit(Row("p.jpg"), "q.jpg");
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->LocalReadsPending());
  // Meanwhile the window goes on.
  form->TV->setCurrentItem(Root(3));
  EXPECT_EQ(form->CurrentLocalFolder(), Disk(2));
  EXPECT_TRUE(boxes.empty());

  // The disk fails at last: the open says so; the rename changed nothing.
  gone.Release();
  ASSERT_TRUE(RunEventsUntil([&] { return !form->LocalReadsPending(); }));
  EXPECT_FALSE(gone.Fired()) << "the window waited on the disk";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.startsWith("Exec Error $0000000")) << boxes[0].text.toStdString();
  EXPECT_FALSE(QFile::exists(Disk(1) + "/q.jpg"));
}

TEST_F(DeadMountTest, AUserFolderThatIsADeadShareStillStandsWithTheOthers) {
  // The Desktop or the Documents folder is itself the mount point of a share
  // that never answers. The Documents folder links onto the dead share
  // otherwise, so the user's roots may come after the disks.
  for (const bool desktopDead : {true, false}) {
    SCOPED_TRACE(desktopDead ? "Desktop" : "Documents");
    MakeForm();
    const QString point = desktopDead ? Desktop() : Documents();
    if (!desktopDead) {
      ASSERT_TRUE(QFile::remove(Documents()));
      MakeFolder(Documents());
    }
    DeadMount userShare(point, "user");
    ASSERT_TRUE(userShare.ok()) << userShare.why();
    MakeFile(Disk(1) + "/b.jpg");
    form->resize(telefilo::TMainForm::kDesignClientWidth, telefilo::TMainForm::kDesignClientHeight);
    form->show();
    ASSERT_TRUE(RunEventsUntil([&] { return form->TV->topLevelItemCount() == 4; }));
    EXPECT_EQ(Root(0)->text(0), "Desktop");
    EXPECT_EQ(Root(1)->text(0), "Documents");
    EXPECT_EQ(PathOf(Root(2)), Disk(1));
    EXPECT_EQ(PathOf(Root(3)), Disk(2));
    EXPECT_EQ(form->TV->currentItem(), Root(0));

    // The window goes on while the share's own reads wait.
    Select(Root(2));
    EXPECT_EQ(form->FilesView->Captions(), QStringList{"b.jpg"});
    if (!desktopDead) {
      // Its link to the other share keeps the Desktop's read going.
      form->TV->setCurrentItem(Root(0));
      EXPECT_TRUE(RunEventsUntil([&] { return Row("a.jpg") != nullptr; }));
    }
    userShare.Release();
    EXPECT_FALSE(userShare.Fired());
  }
}

TEST_F(DeadMountTest, AFolderFoundLateJoinsANodeStillReading) {
  // "x" holds only links: "a" to a folder on a slow share that the read of
  // "y" is following already, and one to a share of its own that never
  // answers, which "x"'s read reaches after "a".
  const QString slowPoint = home.filePath("slow");
  MakeFolder(slowPoint + "/dir");
  const QString stuckPoint = home.filePath("stuck");
  MakeFolder(stuckPoint);
  const QString x = Disk(1) + "/x";
  MakeFolder(x);
  MakeFolder(Disk(1) + "/y");
  ASSERT_TRUE(QFile::link(slowPoint + "/dir", x + "/a"));
  ASSERT_TRUE(QFile::link(slowPoint + "/dir", Disk(1) + "/y/a"));
  QString stuckLink;
  for (int i = 0; i < 40 && stuckLink.isEmpty(); ++i) {
    const QString name = QStringLiteral("b%1").arg(QString::number(i));
    ASSERT_TRUE(QFile::link(stuckPoint, x + "/" + name));
    const QStringList order = DirectoryOrder(x);
    if (order.indexOf(name) > order.indexOf("a"))
      stuckLink = name;
    else
      ASSERT_TRUE(QFile::remove(x + "/" + name));
  }
  if (stuckLink.isEmpty()) GTEST_SKIP() << "no name the file system lists after \"a\"";
  DeadMount slow(slowPoint, "slow");
  ASSERT_TRUE(slow.ok()) << slow.why();
  DeadMount stuck(stuckPoint, "stuck");
  ASSERT_TRUE(stuck.ok()) << stuck.why();

  form->resize(telefilo::TMainForm::kDesignClientWidth, telefilo::TMainForm::kDesignClientHeight);
  form->show();
  ASSERT_TRUE(RunEventsUntil([&] { return form->TV->topLevelItemCount() == 4; }));
  // The Desktop's list stays busy with its link to the dead share.
  QTreeWidgetItem* disk = Root(2);
  disk->setExpanded(true);
  ASSERT_TRUE(RunEventsUntil([&] { return ChildCaptions(disk) == QStringList{"x", "y"}; }));
  disk->child(1)->setExpanded(true);
  ASSERT_TRUE(RunEventsUntil(
      [&] { return telefilo::LinkLeftOut(Disk(1) + "/y", "a", std::chrono::milliseconds(0)); }));
  QTreeWidgetItem* node = disk->child(0);
  node->setExpanded(true);
  ASSERT_TRUE(RunEventsUntil(
      [&] { return telefilo::LinkLeftOut(x, stuckLink, std::chrono::milliseconds(0)); }));
  ASSERT_EQ(node->childCount(), 1);
  EXPECT_NE(node->child(0)->text(0), "a");

  // The slow share answers while "x"'s read is still stuck.
  slow.Release();
  EXPECT_TRUE(RunEventsUntil([&] { return ChildCaptions(node) == QStringList{"a"}; }))
      << ChildCaptions(node).join(", ").toStdString();
  stuck.Release();
  dead->Release();
  ASSERT_TRUE(RunEventsUntil([&] { return form->LocalReadsRunning() == 0; }));
  EXPECT_EQ(ChildCaptions(node), QStringList{"a"});
  EXPECT_FALSE(slow.Fired());
  EXPECT_FALSE(stuck.Fired());
}

}  // namespace
