// SPDX-License-Identifier: GPL-3.0-or-later
// The window's caption and size, the panes, the lists' settings, the splitters.
#include <QHeaderView>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QRegularExpression>
#include <QSplitterHandle>
#include <QTest>
#include <QToolBar>

#include "PaneSplitter.h"
#include "WindowFixture.h"

namespace {

using telefilo::PaneSplitter;
using telefilo::ReportListView;
using telefilo::WrappingBar;

// Checks the main window against fixed design numbers: its caption, the sizes of the panes and
// splitters, widget offsets inside Panel4, each list's columns and view settings, the wrapping
// main bar, and the splitter grips. Every test works on the form built by the WindowTest fixture.
// Tests that measure geometry first show the form and process events, so the layouts have run
// before anything is read.
class LayoutTest : public WindowTest {};

TEST_F(LayoutTest, CaptionNamesTheProgramVersionAndBuildDate) {
  // The expected prefix ends at the two spaces and the opening bracket, so the version text comes
  // from the TELEFILO_EXPECTED_VERSION macro and the bracketed date is checked separately by the
  // pattern below.
  const QString expected = QStringLiteral("Telefilo for Motorola\u00AE mobile phones ") +
                           QStringLiteral(TELEFILO_EXPECTED_VERSION) + QStringLiteral("  [");
  EXPECT_TRUE(form->windowTitle().startsWith(expected)) << form->windowTitle().toStdString();
  // The pattern is anchored with $, so a four-two-two digit date in brackets must close the
  // caption.
  const QRegularExpression date(QStringLiteral("  \\[\\d{4}-\\d{2}-\\d{2}\\]$"));
  EXPECT_TRUE(date.match(form->windowTitle()).hasMatch()) << form->windowTitle().toStdString();
}

TEST_F(LayoutTest, PanesHaveTheirDesignSizes) {
  // Until the form is shown and events are processed, the widgets do not have their laid-out
  // sizes.
  form->show();
  QCoreApplication::processEvents();
  // The menu bar and the status bar add their height to the design's.
  EXPECT_EQ(form->size(),
            QSize(732, 491 + form->MainMenu->height() + form->statusBar()->height()));
  EXPECT_EQ(form->Panel5->width(), 270);
  EXPECT_EQ(form->Splitter1->handleWidth(), 8);
  EXPECT_EQ(form->Panel3->height(), 201);
  EXPECT_EQ(form->Splitter2->handleWidth(), 8);
  EXPECT_EQ(form->Label10->text(), QStringLiteral("Local folder's tree:"));
  const QPoint label = form->Label10->mapTo(form->Panel4, QPoint(0, 0));
  const QPoint edit = form->Edit2->mapTo(form->Panel4, QPoint(0, 0));
  const QPoint tree = form->TV->mapTo(form->Panel4, QPoint(0, 0));
  // Offsets are in Panel4's coordinates: all three widgets sit on the 8-pixel left margin, with
  // the edit 14 pixels below the label and the tree 21 below the edit.
  EXPECT_EQ(label, QPoint(8, 5));
  EXPECT_EQ(edit, QPoint(8, 19));
  EXPECT_EQ(tree, QPoint(8, 40));
  EXPECT_EQ(form->Edit2->size(), QSize(254, 18));
  EXPECT_EQ(form->TV->width(), 254);
  EXPECT_EQ(form->MainMenuBar->height(), 26);
  // Panel5 loses the main bar's 26 pixels from the 491-pixel design height, leaving 465.
  EXPECT_EQ(form->Panel5->height(), 491 - 26);
  // The bars of the lists sit in 26-high docks across their panes.
  EXPECT_EQ(form->PhoneToolBar->parentWidget()->height(), 26);
  EXPECT_EQ(form->LocalToolBar->parentWidget()->height(), 26);
  EXPECT_EQ(form->PhoneToolBar->parentWidget()->parentWidget(), form->Panel1);
  EXPECT_EQ(form->LocalToolBar->parentWidget()->parentWidget(), form->Panel3);
}

TEST_F(LayoutTest, ListsHaveTheirColumnsAndSettings) {
  struct Expected {
    ReportListView* list;
    QStringList columns;
    QList<int> widths;
    bool editable;
  };
  // FilesView is the local list and LV the phone list, and only the local list allows its names to
  // be edited.
  const Expected lists[] = {
      {form->FilesView, {"File name", "Size (bytes)"}, {320, 100}, true},
      {form->LV, {"File name", "Size (bytes)", "Modified time"}, {200, 100, 120}, false},
  };
  for (const Expected& expected : lists) {
    ReportListView* list = expected.list;
    SCOPED_TRACE(list->objectName().toStdString());
    ASSERT_EQ(list->columnCount(), expected.columns.size());
    for (int i = 0; i < list->columnCount(); ++i) {
      EXPECT_EQ(list->headerItem()->text(i), expected.columns[i]);
      EXPECT_EQ(list->columnWidth(i), expected.widths[i]);
    }
    // The headers are not clickable, so a click on a header cannot re-sort the rows.
    EXPECT_FALSE(list->header()->sectionsClickable());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->editTriggers() != QAbstractItemView::NoEditTriggers, expected.editable);
    EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(list->frameShape(), QFrame::NoFrame);
    // The selection looks the same with and without the focus.
    EXPECT_EQ(list->palette().color(QPalette::Inactive, QPalette::Highlight),
              list->palette().color(QPalette::Active, QPalette::Highlight));
  }
  // The tree has a fixed indentation and shows no header; it cannot be edited or sorted, and the
  // path edit above it is read-only and has no frame.
  EXPECT_EQ(form->TV->indentation(), 19);
  EXPECT_TRUE(form->TV->isHeaderHidden());
  EXPECT_EQ(form->TV->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(form->TV->isSortingEnabled());
  EXPECT_TRUE(form->Edit2->isReadOnly());
  EXPECT_FALSE(form->Edit2->hasFrame());
}

TEST_F(LayoutTest, MainBarWrapsOntoMoreLinesWhenTheWindowIsTooNarrow) {
  form->show();
  QCoreApplication::processEvents();
  // At the design width every entry fits on one line, and that line spans the whole window.
  ASSERT_EQ(form->MainMenuBar->lineCount(), 1);
  EXPECT_EQ(form->MainMenuBar->width(), form->width());
  WrappingBar* bar = form->MainMenuBar;
  // Thirteen widths, from 280 to 520 in steps of 20, must each force at least two lines, each 26
  // pixels high.
  for (int width = 280; width <= 520; width += 20) {
    SCOPED_TRACE(width);
    form->resize(width, 491);
    QCoreApplication::processEvents();
    const int lines = bar->lineCount();
    EXPECT_GE(lines, 2);
    EXPECT_EQ(bar->height(), lines * 26);
    // The panes start below the last line.
    EXPECT_GE(form->centralWidget()->y(), lines * 26);
    // Every entry is still on the bar, inside it, and none overlaps another.
    QList<QRect> placed;
    for (QAction* action : bar->actions()) {
      QWidget* entry = bar->widgetForAction(action);
      ASSERT_NE(entry, nullptr);
      // Separators are checked by the next loop instead; a hidden separator at the start of a line
      // would fail the visibility check here.
      if (action->isSeparator()) continue;
      EXPECT_TRUE(entry->isVisible());
      EXPECT_TRUE(bar->rect().contains(entry->geometry()));
      for (const QRect& other : placed) EXPECT_FALSE(other.intersects(entry->geometry()));
      placed.append(entry->geometry());
    }
    // No line ends in a separator: a wrapping group takes its separator
    // along, or drops it at the start of a line.
    for (QAction* action : bar->actions()) {
      const QWidget* separator = bar->widgetForAction(action);
      if (!action->isSeparator() || !separator->isVisible()) continue;
      const QRect gap = separator->geometry();
      bool followed = false;
      for (const QRect& entry : placed) {
        followed = followed || (entry.left() == gap.right() + 1 &&
                                entry.center().y() / 26 == gap.center().y() / 26);
      }
      EXPECT_TRUE(followed) << "separator at " << gap.x() << "," << gap.y();
    }
  }
  form->resize(732, 491);
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->lineCount(), 1);
  EXPECT_EQ(bar->height(), 26);
}

TEST_F(LayoutTest, WholeModificationTimeFitsItsColumn) {
  form->show();
  QCoreApplication::processEvents();
  // TextRoom(2) is the room left for text in the third column; it must hold the whole
  // date-and-time string while the column stays 120 wide.
  form->LV->AddRow(QStringLiteral("a.jpg"), {QStringLiteral("1"), QStringLiteral("28.08.2008 08:08:08")}, 1);
  const QFontMetrics metrics(form->LV->font());
  EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("28.08.2008 08:08:08")), form->LV->TextRoom(2));
  EXPECT_EQ(form->LV->columnWidth(2), 120);
  // The rest of the list keeps the window's face and size.
  EXPECT_EQ(form->LV->font().pointSize(), form->font().pointSize());
  EXPECT_EQ(form->LV->font().family(), form->font().family());
}

TEST_F(LayoutTest, WindowUsesTheDesktopsFont) {
  EXPECT_EQ(form->font(), QApplication::font());
  EXPECT_FALSE(form->testAttribute(Qt::WA_SetFont));
}

TEST_F(LayoutTest, ClickOnTheGripShutsThePaneAndReopensItAt130) {
  form->show();
  QCoreApplication::processEvents();
  for (PaneSplitter* splitter : {form->Splitter1, form->Splitter2}) {
    SCOPED_TRACE(splitter->objectName().toStdString());
    // The sum of both panes is kept so the final check can show that the space goes back to the
    // neighbouring pane, not to the window.
    const int total = splitter->sizes()[0] + splitter->sizes()[1];
    QSplitterHandle* grip = splitter->handle(1);
    // The first click shuts the pane to 0, and the second reopens it at 130, not at the size it
    // had before the first click.
    QTest::mouseClick(grip, Qt::LeftButton, {}, grip->rect().center());
    EXPECT_EQ(splitter->PaneSize(), 0);
    QTest::mouseClick(grip, Qt::LeftButton, {}, grip->rect().center());
    EXPECT_EQ(splitter->PaneSize(), 130);
    EXPECT_EQ(splitter->sizes()[0] + splitter->sizes()[1], total);
  }
}

TEST_F(LayoutTest, PanesResizeLiveAndMayShrinkToOnePixel) {
  for (PaneSplitter* splitter : {form->Splitter1, form->Splitter2}) {
    // With opaqueResize the panes follow the drag live, and childrenCollapsible together with a
    // 1x1 minimum lets the first pane shrink to one pixel.
    EXPECT_TRUE(splitter->opaqueResize());
    EXPECT_TRUE(splitter->childrenCollapsible());
    EXPECT_EQ(splitter->widget(0)->minimumSize(), QSize(1, 1));
  }
}

}  // namespace
