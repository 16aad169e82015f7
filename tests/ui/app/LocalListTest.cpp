// SPDX-License-Identifier: GPL-3.0-or-later
// The local file list: only media files, by extension; sizes; icons shared
// by type; rows sorted by caption.
#include <QHeaderView>
#include <QLocale>

#include "LocalFixture.h"
#include "MediaFilter.h"

namespace {

class LocalListTest : public LocalWindowTest {};

// Upper case: "JPG"; mixed: "jPg" (every other letter raised).
QString MixedCase(const QString& extension) {
  QString mixed = extension;
  // Raises every odd-indexed letter, starting at index 1: "jpg" becomes "jPg" and "mpeg" becomes
  // "mPeG", so each extension is also tried in a mixed case.
  for (qsizetype i = 1; i < mixed.size(); i += 2) mixed[i] = mixed[i].toUpper();
  return mixed;
}

TEST_F(LocalListTest, OnlyMediaFilesByExtensionAndNoHiddenFiles) {
  struct Entry {
    QString name;
    bool listed;
  };
  // Only the suffix after the last dot counts, and only for names not starting with a dot:
  // "x.tar.jpg" is listed, while "x.jpg.", "jpg", "song.mp3.txt" and the hidden ".e.jpg" are not.
  QList<Entry> entries = {
      {"a.JPG", true},      {"b.Mp3", true},   {"c.txt", false},    {"d", false},
      {".e.jpg", false},    {"x.jpg.", false}, {"x.tar.jpg", true}, {"photo.jpeg", true},
      {"photo.jpe", false}, {"jpg", false},    {"mp3.", false},     {"song.mp3.txt", false},
  };
  // Each media extension adds three names, upper, mixed and lower case, and every one must be
  // listed, so letter case never decides.
  for (const QString& extension : telefilo::MediaExtensions()) {
    entries.append({"upper." + extension.toUpper(), true});
    entries.append({"mixed." + MixedCase(extension), true});
    entries.append({"lower." + extension, true});
  }
  QStringList expected;
  for (const Entry& entry : entries) {
    MakeFile(Desktop() + "/" + entry.name);
    if (entry.listed) expected.append(entry.name);
  }
  // A folder named like a media file must not become a row.
  MakeFolder(Desktop() + "/folder.jpg");
  Show();
  QStringList listed = form->FilesView->Captions();
  // Pins the extension list at 15 entries, so the loop above covers exactly that many.
  EXPECT_EQ(telefilo::MediaExtensions().size(), 15);
  EXPECT_EQ(listed.size(), expected.size());
  // Sorted on both sides: this test is about which files appear, not their order.
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);

  // "All files": every file that is not hidden, and still no folder.
  QStringList every;
  for (const Entry& entry : entries) {
    if (!entry.name.startsWith('.')) every.append(entry.name);
  }
  std::sort(every.begin(), every.end());
  ASSERT_FALSE(form->act_AllFiles->isChecked());
  // Toggling "All files" relists the folder off the window's thread, hence the settle. Unchecking
  // must bring back exactly the media-only set.
  form->act_AllFiles->setChecked(true);
  ASSERT_TRUE(SettleLocal());
  listed = form->FilesView->Captions();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, every);
  form->act_AllFiles->setChecked(false);
  ASSERT_TRUE(SettleLocal());
  listed = form->FilesView->Captions();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, expected);
}

TEST_F(LocalListTest, RowsHoldCaptionAndSizeSortedByCaption) {
  // 5 GiB plus 7 bytes is beyond 32-bit range, so the size column must carry the full 64-bit
  // count. The resize makes a sparse file, so no data is written.
  const qint64 big = 5LL * 1024 * 1024 * 1024 + 7;  // sparse
  MakeFile(Disk(1) + "/zebra.gif", QByteArray(1234, 'z'));
  MakeFile(Disk(1) + "/Apple.jpg", QByteArray(10, 'a'));
  MakeFile(Disk(1) + "/apple.mid", QByteArray());
  {
    QFile film(Disk(1) + "/film.mp4");
    ASSERT_TRUE(film.open(QIODevice::WriteOnly));
    ASSERT_TRUE(film.resize(big));
  }
  Show();
  // Roots come in the order Desktop, Documents, then the disks, so index 2 is Disk(1).
  Select(Root(2));
  EXPECT_EQ(form->FilesView->Captions(),
            (QStringList{"Apple.jpg", "apple.mid", "film.mp4", "zebra.gif"}));
  // Sizes are plain byte counts with no unit or grouping: "1234", and "0" for the empty file.
  EXPECT_EQ(Row("zebra.gif")->text(1), "1234");
  EXPECT_EQ(Row("Apple.jpg")->text(1), "10");
  EXPECT_EQ(Row("apple.mid")->text(1), "0");
  EXPECT_EQ(Row("film.mp4")->text(1), QString::number(big));
  // The header shows only the column captions.
  EXPECT_FALSE(form->FilesView->header()->isSortIndicatorShown());
}

TEST_F(LocalListTest, FilesOfOneTypeShareOneIconAndTheStoreDoesNotGrowWithListings) {
  for (const char* name : {"a.jpg", "b.JPG", "c.jpg", "d.mp3", "e.mp3"}) {
    MakeFile(Disk(1) + "/" + name);
  }
  Show();
  Select(Root(2));
  const auto image = [this](const char* caption) {
    return telefilo::ReportListView::ImageIndex(Row(caption));
  };
  // "b.JPG" shares the icon of "a.jpg": the type is taken from the extension regardless of case.
  EXPECT_EQ(image("a.jpg"), image("b.JPG"));
  EXPECT_EQ(image("a.jpg"), image("c.jpg"));
  EXPECT_EQ(image("d.mp3"), image("e.mp3"));
  // Five relistings must reuse the icons already stored; a new entry per listing would grow the
  // store.
  const qsizetype stored = form->Shell_ImageList.size();
  for (int i = 0; i < 5; ++i) Refresh();
  EXPECT_EQ(form->Shell_ImageList.size(), stored);
  for (const char* caption : {"a.jpg", "d.mp3"}) {
    const int index = image(caption);
    // A negative index means no icon at all, so there is nothing to compare.
    if (index < 0) continue;  // the desktop has no icon for the type
    ASSERT_LT(index, stored);
    // Equal cache keys show the row holds the stored icon itself.
    EXPECT_EQ(Row(caption)->icon(0).cacheKey(), form->Shell_ImageList[index].cacheKey());
  }
}

}  // namespace
