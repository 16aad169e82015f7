// SPDX-License-Identifier: GPL-3.0-or-later
// The rename of a listed file never replaces another file and never moves a
// file to another folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "QtPrinters.h"
#include "SafeRename.h"

namespace {

using telefilo::RenameNoReplace;
using telefilo::RenameOutcome;

// a.jpg and b.jpg hold different contents, so an overwrite or a swap shows up when they are read
// back. The empty folder sub catches any move into it.
class SafeRenameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    Write(QStringLiteral("a.jpg"), "picture a");
    Write(QStringLiteral("b.jpg"), "picture b");
  }

  void Write(const QString& name, const QByteArray& content) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  QByteArray Read(const QString& name) {
    QFile file(dir.filePath(name));
    // If the file cannot be opened, a "<missing>" marker comes back instead, so a comparison
    // against real content fails and shows why.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  QStringList Entries() {
    // Without QDir::Hidden, dot files are not listed. The names come back sorted.
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
  }

  QTemporaryDir dir;
};

// Only a plain name that is not taken gets kRenamed, and a new extension is allowed. A taken name,
// even the file's own, gets kTargetExists. An empty name, a name with a path in it, "." or "..",
// or a name with a NUL inside gets kInvalidName.
TEST_F(SafeRenameTest, RenamesOnlyWhenNoFileIsReplacedAndNothingMoves) {
  struct Case {
    const char* what;
    QString newName;
    RenameOutcome outcome;
    QStringList entries;
  };
  const Case cases[] = {
      {"a free name", QStringLiteral("c.jpg"), RenameOutcome::kRenamed, {"b.jpg", "c.jpg", "sub"}},
      {"another file's name",
       QStringLiteral("b.jpg"),
       RenameOutcome::kTargetExists,
       {"a.jpg", "b.jpg", "sub"}},
      {"a folder's name",
       QStringLiteral("sub"),
       RenameOutcome::kTargetExists,
       {"a.jpg", "b.jpg", "sub"}},
      {"its own name",
       QStringLiteral("a.jpg"),
       RenameOutcome::kTargetExists,
       {"a.jpg", "b.jpg", "sub"}},
      {"empty", QString(), RenameOutcome::kInvalidName, {"a.jpg", "b.jpg", "sub"}},
      {"into a folder",
       QStringLiteral("sub/a.jpg"),
       RenameOutcome::kInvalidName,
       {"a.jpg", "b.jpg", "sub"}},
      {"up a folder",
       QStringLiteral("../a.jpg"),
       RenameOutcome::kInvalidName,
       {"a.jpg", "b.jpg", "sub"}},
      {"dot", QStringLiteral("."), RenameOutcome::kInvalidName, {"a.jpg", "b.jpg", "sub"}},
      {"dot dot", QStringLiteral(".."), RenameOutcome::kInvalidName, {"a.jpg", "b.jpg", "sub"}},
      {"a NUL inside",
       QStringLiteral("c.jpg") + QChar(u'\0') + QStringLiteral("x"),
       RenameOutcome::kInvalidName,
       {"a.jpg", "b.jpg", "sub"}},
      {"another type", QStringLiteral("a.txt"), RenameOutcome::kRenamed, {"a.txt", "b.jpg", "sub"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Start each case from a.jpg and b.jpg.
    for (const QString& name : Entries()) {
      // This also removes c.jpg or a.txt left over by an earlier case.
      if (name != QLatin1String("sub")) QFile::remove(dir.filePath(name));
    }
    Write(QStringLiteral("a.jpg"), "picture a");
    Write(QStringLiteral("b.jpg"), "picture b");

    EXPECT_EQ(RenameNoReplace(dir.path(), QStringLiteral("a.jpg"), c.newName), c.outcome);
    EXPECT_EQ(Entries(), c.entries);
    EXPECT_EQ(Read(QStringLiteral("b.jpg")), QByteArray("picture b"));
    // After a rename a.jpg's content must be found under the new name, and in every other case
    // under a.jpg.
    const QString renamed = c.outcome == RenameOutcome::kRenamed ? c.newName : "a.jpg";
    EXPECT_EQ(Read(renamed), QByteArray("picture a"));
    // sub stays empty, so nothing was moved into it.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("sub"))).isEmpty());
  }
}

TEST_F(SafeRenameTest, AnotherNameOfTheSameFileIsRefusedNotReportedAsDone) {
  // Two hard links are two names of one file: renaming one onto the other
  // would do nothing, yet the rename call itself reports success.
  ASSERT_EQ(::link(QFile::encodeName(dir.filePath(QStringLiteral("a.jpg"))).constData(),
                   QFile::encodeName(dir.filePath(QStringLiteral("twin.jpg"))).constData()),
            0);
  EXPECT_EQ(RenameNoReplace(dir.path(), QStringLiteral("a.jpg"), QStringLiteral("twin.jpg")),
            RenameOutcome::kTargetExists);
  // Both hard links remain, so four entries are expected.
  EXPECT_EQ(Entries(), QStringList({"a.jpg", "b.jpg", "sub", "twin.jpg"}));
}

TEST_F(SafeRenameTest, ALinkIsRenamedItselfAndItsTargetStays) {
  ASSERT_EQ(
      ::symlink("b.jpg", QFile::encodeName(dir.filePath(QStringLiteral("l.jpg"))).constData()), 0);
  EXPECT_EQ(RenameNoReplace(dir.path(), QStringLiteral("l.jpg"), QStringLiteral("m.jpg")),
            RenameOutcome::kRenamed);
  // symLinkTarget gives an absolute path, so the link still points at b.jpg in the same folder.
  EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("m.jpg"))).symLinkTarget(),
            dir.filePath(QStringLiteral("b.jpg")));
  EXPECT_EQ(Read(QStringLiteral("b.jpg")), QByteArray("picture b"));
  // A link to another file keeps that file's name from being taken.
  EXPECT_EQ(RenameNoReplace(dir.path(), QStringLiteral("b.jpg"), QStringLiteral("m.jpg")),
            RenameOutcome::kTargetExists);
  EXPECT_EQ(Read(QStringLiteral("b.jpg")), QByteArray("picture b"));
}

TEST_F(SafeRenameTest, AMissingFileIsAFailure) {
  // The source name does not exist, so the result is kFailed and no c.jpg is created.
  EXPECT_EQ(RenameNoReplace(dir.path(), QStringLiteral("gone.jpg"), QStringLiteral("c.jpg")),
            RenameOutcome::kFailed);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("c.jpg"))));
}

}  // namespace
