// SPDX-License-Identifier: GPL-3.0-or-later
// Reading local folders: the sub-folders for the tree, the media files for
// the list, the paths joined from them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "FolderReading.h"
#include "LocalPaths.h"
#include "QtPrinters.h"

namespace {

using namespace telefilo;

// Each test gets a fresh temporary folder, which QTemporaryDir removes when the fixture ends.
// MakeFolder uses mkpath, so a name like "elsewhere/Pictures" creates the parent folders too.
class FolderReadingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  void MakeFolder(const QString& name) { ASSERT_TRUE(QDir(dir.path()).mkpath(name)); }
  void MakeFile(const QString& name, qint64 size = 0) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // resize sets the length without writing data, so on most Linux file systems the 3 GiB file in
    // the size test stays sparse.
    ASSERT_TRUE(file.resize(size));
  }

  QTemporaryDir dir;
};

// Names compare without regard to case, and numbers compare by value: "photo 1" < "Photo 2" <
// "photo 10". Dot folders and the file a.jpg are left out. "hidden dir" has no leading dot, so it
// stays in.
TEST_F(FolderReadingTest, SubFoldersComeSortedByNameWithNumbersByValueAndWithoutDotFolders) {
  for (const char* name : {"photo 10", "Photo 2", "photo 1", ".git", ".cache", "Zeta", "alpha",
                           "Beta", "hidden dir", "b"}) {
    MakeFolder(QString::fromUtf8(name));
  }
  MakeFile(QStringLiteral("a.jpg"));
  const QStringList expected = {"alpha",   "b",       "Beta",     "hidden dir",
                                "photo 1", "Photo 2", "photo 10", "Zeta"};
  EXPECT_EQ(ListSubFolders(dir.path()), expected);
  // The order the tree keeps when it adds a folder later.
  const FolderNameOrder order;
  // In the expected list "Photo 2" sits at index 5 and "photo 10" at index 6, so "Photo 3" goes in
  // at 6.
  EXPECT_EQ(order.InsertionPoint(expected, QStringLiteral("Photo 3")), 6);
  // "B" compares equal to "b" without case, and it is put before that existing entry, at 1.
  EXPECT_EQ(order.InsertionPoint(expected, QStringLiteral("B")), 1);
  EXPECT_EQ(order.InsertionPoint({}, QStringLiteral("x")), 0);
}

TEST_F(FolderReadingTest, LinksAreFollowedOnlyAfterEverythingElseIsReported) {
  // A link may lead onto a mount that never answers: what the folder holds
  // itself is reported before any link is followed.
  MakeFolder(QStringLiteral("Music"));
  MakeFolder(QStringLiteral("elsewhere/Pictures"));
  MakeFile(QStringLiteral("song.mp3"), 3);
  MakeFile(QStringLiteral("elsewhere/tone.mid"), 5);
  // A relative link target is resolved from the link's own folder, which here is the temporary
  // folder.
  ASSERT_EQ(::symlink("elsewhere/Pictures", dir.filePath(QStringLiteral("Pictures")).toLocal8Bit()),
            0);
  ASSERT_EQ(::symlink("elsewhere/tone.mid", dir.filePath(QStringLiteral("tone.mid")).toLocal8Bit()),
            0);
  QList<QStringList> folderBatches;
  ReadSubFolders(QFile::encodeName(dir.path()), [&](const QList<LocalFolder>& batch) {
    QStringList names;
    for (const LocalFolder& folder : batch) names.append(folder.name);
    folderBatches.append(names);
  });
  // Real folders come in the first batch and the link in a batch of its own after them.
  // elsewhere/tone.mid lies in a sub-folder, so it never shows up among the files.
  EXPECT_EQ(folderBatches, (QList<QStringList>{{"elsewhere", "Music"}, {"Pictures"}}));
  QList<QStringList> fileBatches;
  ReadMediaFiles(QFile::encodeName(dir.path()), [&](const QList<LocalFile>& batch) {
    QStringList names;
    for (const LocalFile& file : batch) names.append(file.name);
    fileBatches.append(names);
  });
  EXPECT_EQ(fileBatches, (QList<QStringList>{{"song.mp3"}, {"tone.mid"}}));
}

TEST_F(FolderReadingTest, FoldersThatCannotBeReadGiveNothing) {
  // A folder that holds only a dot folder has nothing to list.
  MakeFolder(QStringLiteral("only git/.git"));
  EXPECT_TRUE(ListSubFolders(dir.filePath(QStringLiteral("only git"))).isEmpty());
  EXPECT_TRUE(ListSubFolders(dir.filePath(QStringLiteral("missing"))).isEmpty());
  EXPECT_TRUE(ListMediaFiles(dir.filePath(QStringLiteral("missing"))).isEmpty());
  // An empty path is a missing folder, not the working folder.
  EXPECT_TRUE(ListSubFolders(QString()).isEmpty());
  EXPECT_TRUE(ListMediaFiles(QString()).isEmpty());
}

TEST_F(FolderReadingTest, AFolderWithoutReadPermissionGivesNothing) {
  // Permission bits do not stop root, so the closed folder would still be readable and the test
  // could not check anything.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  MakeFolder(QStringLiteral("closed/inner"));
  MakeFile(QStringLiteral("closed/a.jpg"));
  const QString closed = dir.filePath(QStringLiteral("closed"));
  // The folder has write permission only, with no read and no search permission.
  ASSERT_TRUE(QFile::setPermissions(closed, QFileDevice::WriteOwner));
  EXPECT_TRUE(ListSubFolders(closed).isEmpty());
  EXPECT_TRUE(ListMediaFiles(closed).isEmpty());
  // Read and search permission are given back so that QTemporaryDir can delete the folder.
  QFile::setPermissions(closed,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// 3 GiB is larger than 2^31 − 1, so a 32-bit signed size would overflow. The folder named
// folder.jpg and the dangling broken.mid are left out. link.mid reports its target's size, 2984.
TEST_F(FolderReadingTest, MediaFilesKeepSizesOf2GiBAndMore) {
  const qint64 big = 3LL * 1024 * 1024 * 1024;  // sparse: takes no room
  MakeFile(QStringLiteral("film.mp4"), big);
  MakeFile(QStringLiteral("tone.mid"), 2984);
  MakeFolder(QStringLiteral("folder.jpg"));
  ASSERT_EQ(::symlink("tone.mid", dir.filePath(QStringLiteral("link.mid")).toLocal8Bit()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.filePath(QStringLiteral("broken.mid")).toLocal8Bit()), 0);
  QMap<QString, qint64> sizes;
  for (const LocalFile& file : ListMediaFiles(dir.path())) sizes.insert(file.name, file.size);
  const QMap<QString, qint64> expected = {
      {"film.mp4", big}, {"link.mid", 2984}, {"tone.mid", 2984}};
  EXPECT_EQ(sizes, expected);
}

TEST(LocalPathsTest, JoiningNeverDoublesTheSeparator) {
  // Joining onto "/" gives "/a.jpg", not "//a.jpg".
  EXPECT_EQ(JoinPath(QStringLiteral("/"), QStringLiteral("a.jpg")), QStringLiteral("/a.jpg"));
  EXPECT_EQ(JoinPath(QStringLiteral("/home/ann"), QStringLiteral("a.jpg")),
            QStringLiteral("/home/ann/a.jpg"));
  EXPECT_EQ(LastPathComponent(QStringLiteral("/home/ann/Desktop")), QStringLiteral("Desktop"));
  // The root has no last component, so "/" itself comes back.
  EXPECT_EQ(LastPathComponent(QStringLiteral("/")), QStringLiteral("/"));
}

}  // namespace
