// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCollator>
#include <QIcon>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <functional>

#include "DragDropTree.h"

namespace telefilo {

// A report-style list (the phone list LV and the local list FilesView): fixed
// columns with grid lines, several rows selectable, whole-row selection that
// stays visible without the focus, headers that cannot be clicked, and rows
// kept sorted by caption with the locale's case-sensitive comparison (folders
// and files mixed). Whenever a caption is set the list sorts itself again.
class ReportListView : public DragDropTree {
  Q_OBJECT

 public:
  struct Column {
    QString caption;
    int width;
  };

  // Each row's image index (into the list's image list) is kept under this role.
  static constexpr int kImageIndexRole = Qt::UserRole + 1;

  ReportListView(const QList<Column>& columns, QWidget* parent = nullptr);

  void SetImageList(const QList<QIcon>& images) { images_ = images; }

  // Adds a row; use this (or RowItem) for every row so that it sorts by caption.
  QTreeWidgetItem* AddRow(const QString& caption, const QStringList& subItems, int imageIndex);
  // A row made as AddRow makes it, not yet in a list.
  QTreeWidgetItem* MakeRow(const QString& caption, const QStringList& subItems,
                           int imageIndex) const;
  // Adds many rows at once and sorts once, instead of once per row.
  void AddRows(const QList<QTreeWidgetItem*>& rows);

  // In-place edits of a row's caption (column 0; the other columns are never
  // edited) end here: the handler gets the row and the typed text, and what
  // the text holds when it returns becomes the caption. Without a handler the
  // typed text is taken as it is.
  using CaptionEditedHandler = std::function<void(QTreeWidgetItem* row, QString& text)>;
  void SetCaptionEditedHandler(CaptionEditedHandler handler) {
    captionEdited_ = std::move(handler);
  }
  void CommitCaptionEdit(QTreeWidgetItem* row, QString text);
  static int ImageIndex(const QTreeWidgetItem* row);

  // Removes every row. Unlike a change to a row, this is not reported: the
  // commands that follow the selection keep their states.
  void RemoveAllRows();

  // The rows' captions from top to bottom.
  QStringList Captions() const;
  // Whether any row is selected.
  bool HasSelection() const;
  // The first selected row in list order, or null.
  QTreeWidgetItem* FirstSelectedRow() const;

  // Narrows the list's face, when needed, until `sample` fits column
  // `column` without being cut. The column widths are fixed and were drawn
  // for a narrow 8-point face; most desktops substitute a wider one, which
  // would cut a whole modification time short.
  void FitColumnText(int column, const QString& sample);
  // The room a cell of `column` leaves its text.
  int TextRoom(int column) const;

  // Caption order of the list: negative, zero or positive.
  int CompareCaptions(const QString& left, const QString& right) const;

 signals:
  // A double-click anywhere in the list, over a row or not.
  void DblClick();
  // Something about the rows changed: caption, image, selection, rows added.
  void RowsChanged();

 public:
  // Whether the cell of `row` in `column` is too narrow for its whole text
  // (and image); such a cell shows its full text as a tool tip.
  bool CellCut(const QTreeWidgetItem* row, int column) const;

  // The narrowest the name column gets when the list shrinks.
  static constexpr int kMinNameWidth = 40;

  // The list's width its column widths were set for; kept with the header's
  // state, so that stretching goes on from it when they are put back.
  int ColumnsListWidth() const { return nameWidth_ < 0 ? width() : stretchFrom_; }
  // Puts back the header's state kept for a list `listWidth` wide; the name
  // column then stretches by what the list differs from that width. False
  // (nothing changed) when the state cannot be read.
  bool RestoreColumns(const QByteArray& state, int listWidth);

 protected:
  // The name column takes what the list gains or loses in width once shown;
  // the other columns keep theirs.
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // The key that edits (F2) edits the caption whichever cell is current; a
  // click on another cell of a selected row edits nothing.
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

 private:
  void ReportChange();
  // Gives the name column what the list gained or lost since the last time.
  void Stretch();

  QList<QIcon> images_;
  QCollator collator_;
  bool removingAll_ = false;
  // The name column's width as stretching alone would make it, which may be
  // below kMinNameWidth; negative until the list is first shown.
  int nameWidth_ = -1;
  int stretchFrom_ = 0;  // the list's width the name column's width was set for
  CaptionEditedHandler captionEdited_;
};

// A row that orders by caption through its list's collator.
class RowItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override;
};

}  // namespace telefilo
