// SPDX-License-Identifier: GPL-3.0-or-later
// Both lists keep their rows sorted by caption: the locale's order, case
// sensitive, folders among the files.
#include <algorithm>

#include "WindowFixture.h"

namespace {

struct SortCase {
  const char* what;
  QStringList added;
  QStringList expected;
};

// Locale order (en_US): letters before their accented forms, lower case
// before upper case of the same letter, digits before letters.
const SortCase kCases[] = {
    {"case decides between equal letters", {"Apple", "apple", "banana", "Banana"},
     {"apple", "Apple", "banana", "Banana"}},
    {"accents sort with their letter, not after z", {"zebra", "\u00C4rger", "apple", "Axe"},
     {"apple", "\u00C4rger", "Axe", "zebra"}},
    {"capitals do not come first", {"b.jpg", "Zoo.gif", "a.jpg", "Music"},
     {"a.jpg", "b.jpg", "Music", "Zoo.gif"}},
    {"digits before letters", {"photo", "2005", "10 tones"}, {"10 tones", "2005", "photo"}},
};

class SortingTest : public WindowTest {};

// Each case is tried in every order its captions can come in: sorting first gives
// std::next_permutation its lowest start, so the loop visits each ordering once, 24 for four
// captions.
TEST_F(SortingTest, RowsEndUpInLocaleOrderWhateverOrderTheyCameIn) {
  for (const SortCase& c : kCases) {
    SCOPED_TRACE(c.what);
    QStringList added = c.added;
    std::sort(added.begin(), added.end());
    do {
      // Both lists are emptied each round so rows of the previous ordering do not mix into this
      // one.
      form->LV->clear();
      form->FilesView->clear();
      for (const QString& caption : added) {
        form->LV->AddRow(caption, {"0", ""}, 0);
        form->FilesView->AddRow(caption, {"0"}, -1);
      }
      // Checked only after the last row is in, so the order must hold whatever came before.
      EXPECT_EQ(form->LV->Captions(), c.expected);
      EXPECT_EQ(form->FilesView->Captions(), c.expected);
    } while (std::next_permutation(added.begin(), added.end()));
  }
}

// Rows with kFolderImage sort by caption like files: "Pictures" lands between "aa.jpg" and "Zulu".
TEST_F(SortingTest, FoldersAreNotPutFirst) {
  form->LV->AddRow(QStringLiteral("zz.txt"), {"3", ""}, 0);
  form->LV->AddRow(QStringLiteral("Pictures"), {"0", ""}, telefilo::kFolderImage);
  form->LV->AddRow(QStringLiteral("aa.jpg"), {"1", ""}, 1);
  form->LV->AddRow(QStringLiteral("Zulu"), {"0", ""}, telefilo::kFolderImage);
  EXPECT_EQ(form->LV->Captions(), (QStringList{"aa.jpg", "Pictures", "Zulu", "zz.txt"}));
}

// The third row added is renamed twice: the list re-sorts on an edited caption, not only on
// insertion, moving it first, then last.
TEST_F(SortingTest, AnEditedCaptionMovesToItsPlace) {
  const auto rows = AddLocalRows({"b.jpg", "c.jpg", "d.jpg"});
  rows[2]->setText(0, QStringLiteral("a.jpg"));
  EXPECT_EQ(form->FilesView->Captions(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));
  rows[2]->setText(0, QStringLiteral("e.jpg"));
  EXPECT_EQ(form->FilesView->Captions(), (QStringList{"b.jpg", "c.jpg", "e.jpg"}));
}

// "b.gif" goes in first but "a.jpg" sorts ahead, so row 0 must carry a.jpg's size, date and image:
// the whole row moves, not just its caption.
TEST_F(SortingTest, SubItemsAndImagesStayWithTheirRow) {
  form->LV->AddRow(QStringLiteral("b.gif"), {"20", "02.01.2005 00:00:00"}, 2);
  form->LV->AddRow(QStringLiteral("a.jpg"), {"10", "01.01.2005 00:00:00"}, 1);
  QTreeWidgetItem* first = form->LV->topLevelItem(0);
  EXPECT_EQ(first->text(0), QStringLiteral("a.jpg"));
  EXPECT_EQ(first->text(1), QStringLiteral("10"));
  EXPECT_EQ(first->text(2), QStringLiteral("01.01.2005 00:00:00"));
  EXPECT_EQ(telefilo::ReportListView::ImageIndex(first), 1);
}

}  // namespace
