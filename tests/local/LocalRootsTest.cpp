// SPDX-License-Identifier: GPL-3.0-or-later
// The user's roots of the local tree: Desktop and Documents where they are,
// the home folder in place of a missing one, never a root without a name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "LocalRoots.h"
#include "QtPrinters.h"

namespace telefilo {
// GoogleTest finds this PrintTo in telefilo through argument-dependent lookup and uses it to print
// LocalRoot values in failure messages. kind is printed as its integer value.
void PrintTo(const LocalRoot& root, std::ostream* os) {
  *os << "{" << static_cast<int>(root.kind) << ", " << root.caption.toStdString() << ", "
      << root.path.toStdString() << "}";
}
}  // namespace telefilo

namespace {

using telefilo::LocalRoot;
using telefilo::RootKind;

// The home root is captioned with the last folder of the home path, "ann". It takes the place of
// whichever of Desktop or Documents is missing, keeping that slot's position, and it appears only
// once even when both are missing. When the Desktop path equals home, the root keeps kDesktop with
// caption "ann". With no home, the list is empty.
TEST(LocalRootsTest, TheHomeFolderStandsInForAMissingDesktopOrDocumentsFolder) {
  const QString desktop = "/home/ann/Desktop";
  const QString documents = "/home/ann/Dokumente";
  const QString home = "/home/ann";
  const LocalRoot desktopRoot{RootKind::kDesktop, "Desktop", desktop};
  const LocalRoot documentsRoot{RootKind::kDocuments, "Dokumente", documents};
  const LocalRoot homeRoot{RootKind::kHome, "ann", home};
  struct Case {
    const char* what;
    QSet<QString> there;
    QString desktop;
    QList<LocalRoot> roots;
  };
  const Case cases[] = {
      {"both there", {desktop, documents, home}, desktop, {desktopRoot, documentsRoot}},
      {"no Documents", {desktop, home}, desktop, {desktopRoot, homeRoot}},
      {"no Desktop", {documents, home}, desktop, {homeRoot, documentsRoot}},
      {"neither: the home folder once", {home}, desktop, {homeRoot}},
      {"the Desktop is the home folder", {home}, home, {{RootKind::kDesktop, "ann", home}}},
      {"no home either", {}, desktop, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A set of paths stands in for the file system, so no real folders are needed.
    const auto exists = [&c](const QString& path) { return c.there.contains(path); };
    EXPECT_EQ(telefilo::UserRoots(c.desktop, documents, home, exists), c.roots);
  }
  // A folder the system does not name at all is missing.
  EXPECT_EQ(telefilo::UserRoots({}, {}, home, [](const QString&) { return true; }),
            QList<LocalRoot>{homeRoot});
}

// Links are followed. A link counts only when its target is a folder, so a link to a file counts
// as little as a dangling link.
TEST(LocalRootsTest, AFolderOrALinkToAFolderExistsAndADanglingLinkDoesNot) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
  QFile file(dir.filePath("file"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(::symlink("folder", dir.filePath("to folder").toLocal8Bit()), 0);
  ASSERT_EQ(::symlink("file", dir.filePath("to file").toLocal8Bit()), 0);
  ASSERT_EQ(::symlink("/nowhere/at/all", dir.filePath("broken").toLocal8Bit()), 0);
  const struct {
    const char* name;
    bool exists;
  } cases[] = {{"folder", true},  {"to folder", true}, {"broken", false},
               {"to file", false}, {"file", false},     {"missing", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(telefilo::FolderOrLinkExists(dir.filePath(c.name)), c.exists);
  }
  EXPECT_FALSE(telefilo::FolderOrLinkExists(QString()));
  // A dangling Desktop link gives the home folder in its place.
  EXPECT_EQ(telefilo::UserRoots(dir.filePath("broken"), dir.filePath("folder"), dir.path()),
            (QList<LocalRoot>{{RootKind::kHome, QDir(dir.path()).dirName(), dir.path()},
                              {RootKind::kDocuments, "folder", dir.filePath("folder")}}));
}

}  // namespace
