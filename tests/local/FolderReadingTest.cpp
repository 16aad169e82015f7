// Reading local folders: the sub-folders for the tree, the media files for
// the list, the paths joined from them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <filesystem>

#include "FolderReading.h"
#include "LocalPaths.h"
#include "QtPrinters.h"

namespace {

using namespace telefilo;

class FolderReadingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  void MakeFolder(const QString& name) { ASSERT_TRUE(QDir(dir.path()).mkpath(name)); }
  void MakeFile(const QString& name, qint64 size = 0) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
  }

  QTemporaryDir dir;
};

TEST_F(FolderReadingTest, SubFoldersComeInTheFileSystemsOrderWithoutDotFolders) {
  for (const char* name : {"Music", "photos", ".git", ".cache", "Zeta", "hidden dir"}) {
    MakeFolder(QString::fromUtf8(name));
  }
  MakeFile(QStringLiteral("a.jpg"));
  QStringList inDirectoryOrder;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString())) {
    const QString name = QString::fromStdString(entry.path().filename().string());
    if (entry.is_directory() && !name.startsWith('.')) inDirectoryOrder.append(name);
  }
  EXPECT_EQ(ListSubFolders(dir.path()), inDirectoryOrder);
  EXPECT_EQ(inDirectoryOrder.size(), 4);
}

TEST_F(FolderReadingTest, FoldersThatCannotBeReadGiveNothing) {
  MakeFolder(QStringLiteral("only git/.git"));
  EXPECT_TRUE(ListSubFolders(dir.filePath(QStringLiteral("only git"))).isEmpty());
  EXPECT_TRUE(ListSubFolders(dir.filePath(QStringLiteral("missing"))).isEmpty());
  EXPECT_TRUE(ListMediaFiles(dir.filePath(QStringLiteral("missing"))).isEmpty());
  // An empty path is a missing folder, not the working folder.
  EXPECT_TRUE(ListSubFolders(QString()).isEmpty());
  EXPECT_TRUE(ListMediaFiles(QString()).isEmpty());
}

TEST_F(FolderReadingTest, AFolderWithoutReadPermissionGivesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  MakeFolder(QStringLiteral("closed/inner"));
  MakeFile(QStringLiteral("closed/a.jpg"));
  const QString closed = dir.filePath(QStringLiteral("closed"));
  ASSERT_TRUE(QFile::setPermissions(closed, QFileDevice::WriteOwner));
  EXPECT_TRUE(ListSubFolders(closed).isEmpty());
  EXPECT_TRUE(ListMediaFiles(closed).isEmpty());
  QFile::setPermissions(closed,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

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

TEST_F(FolderReadingTest, SpecialFilesAreNeverListedNorOpened) {
  // A pipe blocks whoever opens it; devices and sockets are no media either,
  // whether they stand in the folder or a link leads to them.
  MakeFile(QStringLiteral("song.mp3"), 10);
  ASSERT_EQ(::mkfifo(dir.filePath(QStringLiteral("pipe.mp3")).toLocal8Bit(), 0600), 0);
  ASSERT_EQ(::symlink("pipe.mp3", dir.filePath(QStringLiteral("to pipe.mp3")).toLocal8Bit()), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.filePath(QStringLiteral("null.jpg")).toLocal8Bit()), 0);
  QStringList names;
  for (const LocalFile& file : ListMediaFiles(dir.path())) names.append(file.name);
  EXPECT_EQ(names, QStringList{QStringLiteral("song.mp3")});
}

TEST(LocalPathsTest, JoiningNeverDoublesTheSeparator) {
  EXPECT_EQ(JoinPath(QStringLiteral("/"), QStringLiteral("a.jpg")), QStringLiteral("/a.jpg"));
  EXPECT_EQ(JoinPath(QStringLiteral("/home/ann"), QStringLiteral("a.jpg")),
            QStringLiteral("/home/ann/a.jpg"));
  EXPECT_EQ(LastPathComponent(QStringLiteral("/home/ann/Desktop")), QStringLiteral("Desktop"));
  EXPECT_EQ(LastPathComponent(QStringLiteral("/")), QStringLiteral("/"));
}

}  // namespace
