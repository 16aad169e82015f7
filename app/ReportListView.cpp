// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReportListView.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

#include "PlainText.h"

namespace telefilo {

namespace {

// Grid lines between rows and columns, as a report view draws them.
class GridLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    painter->save();
    painter->setPen(option.palette.color(QPalette::Midlight).darker(108));
    const QRect r = option.rect;
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    if (index.column() != 0) return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
  }

  // A committed edit goes through the list, which lets its handler decide.
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    auto* list = qobject_cast<ReportListView*>(parent());
    auto* lineEdit = qobject_cast<QLineEdit*>(editor);
    if (!list || !lineEdit || index.column() != 0) {
      QStyledItemDelegate::setModelData(editor, model, index);
      return;
    }
    list->CommitCaptionEdit(list->itemFromIndex(index), lineEdit->text());
  }
};

// The C locale would order by character codes (capitals first); a list is
// meant to read alphabetically, so the root collation stands in for it.
QLocale CollationLocale() {
  const QLocale locale;
  return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                         : locale;
}

}  // namespace

ReportListView::ReportListView(const QList<Column>& columns, QWidget* parent)
    : DragDropTree(parent), collator_(CollationLocale()) {
  collator_.setCaseSensitivity(Qt::CaseSensitive);
  collator_.setNumericMode(false);
  collator_.setIgnorePunctuation(false);

  QStringList captions;
  for (const Column& column : columns) captions.append(column.caption);
  setColumnCount(static_cast<int>(columns.size()));
  setHeaderLabels(captions);
  for (int i = 0; i < columns.size(); ++i) setColumnWidth(i, columns[i].width);

  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setItemDelegate(new GridLineDelegate(this));

  // The selection stays visible when the list loses the focus.
  QPalette pal = palette();
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    pal.setColor(QPalette::Inactive, role, pal.color(QPalette::Active, role));
  }
  setPalette(pal);

  // Kept sorted by caption; the header only shows the column captions.
  setSortingEnabled(true);
  sortItems(0, Qt::AscendingOrder);
  header()->setSectionsClickable(false);
  header()->setSortIndicatorShown(false);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(false);

  connect(this, &QTreeWidget::itemSelectionChanged, this, &ReportListView::ReportChange);
  connect(this, &QTreeWidget::itemChanged, this, &ReportListView::ReportChange);
  connect(model(), &QAbstractItemModel::rowsInserted, this, &ReportListView::ReportChange);
}

void ReportListView::showEvent(QShowEvent* event) {
  QTreeWidget::showEvent(event);
  // From the first show on; a list hidden meanwhile (its pane shut) may come
  // back at another width.
  if (nameWidth_ < 0) {
    nameWidth_ = columnWidth(0);
    stretchFrom_ = width();
  }
  Stretch();
}

bool ReportListView::RestoreColumns(const QByteArray& state, int listWidth) {
  if (!header()->restoreState(state)) return false;
  if (listWidth > 0) {
    nameWidth_ = columnWidth(0);
    stretchFrom_ = listWidth;
    Stretch();
  }
  return true;
}

void ReportListView::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  Stretch();
}

void ReportListView::Stretch() {
  if (nameWidth_ < 0 || width() == stretchFrom_) return;
  // A width the user dragged the name column to is where stretching goes on from.
  if (columnWidth(0) != std::max(nameWidth_, kMinNameWidth)) nameWidth_ = columnWidth(0);
  nameWidth_ += width() - stretchFrom_;
  stretchFrom_ = width();
  setColumnWidth(0, std::max(nameWidth_, kMinNameWidth));
}

bool ReportListView::CellCut(const QTreeWidgetItem* row, int column) const {
  if (!row) return false;
  const QModelIndex index = indexFromItem(row, column);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  return itemDelegateForIndex(index)->sizeHint(option, index).width() > columnWidth(column);
}

bool ReportListView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QTreeWidget::viewportEvent(event);
  // Only a cut cell explains itself, with its whole text as plain text.
  const auto* help = static_cast<QHelpEvent*>(event);
  const QModelIndex index = indexAt(help->pos());
  const QTreeWidgetItem* row = itemFromIndex(index);
  if (row && CellCut(row, index.column())) {
    QToolTip::showText(help->globalPos(), PlainToolTip(row->text(index.column())), viewport(),
                       visualRect(index));
  } else {
    QToolTip::hideText();
    event->ignore();
  }
  return true;
}

void ReportListView::ReportChange() {
  if (!removingAll_) emit RowsChanged();
}

void ReportListView::RemoveAllRows() {
  removingAll_ = true;
  clear();
  removingAll_ = false;
}

QTreeWidgetItem* ReportListView::MakeRow(const QString& caption, const QStringList& subItems,
                                         int imageIndex) const {
  auto* row = new RowItem;
  row->setText(0, caption);
  for (int i = 0; i < subItems.size() && i + 1 < columnCount(); ++i)
    row->setText(i + 1, subItems[i]);
  row->setData(0, kImageIndexRole, imageIndex);
  if (imageIndex >= 0 && imageIndex < images_.size()) row->setIcon(0, images_[imageIndex]);
  return row;
}

QTreeWidgetItem* ReportListView::AddRow(const QString& caption, const QStringList& subItems,
                                        int imageIndex) {
  QTreeWidgetItem* row = MakeRow(caption, subItems, imageIndex);
  addTopLevelItem(row);
  return row;
}

void ReportListView::AddRows(const QList<QTreeWidgetItem*>& rows) {
  if (rows.isEmpty()) return;
  // Sorted insertion would cost a search and a shift per row; one sort of
  // the whole list gives the same order.
  const bool sorting = isSortingEnabled();
  setSortingEnabled(false);
  addTopLevelItems(rows);
  if (sorting) {
    setSortingEnabled(true);
    // Turning sorting on shows the indicator again; the header stays plain.
    header()->setSortIndicatorShown(false);
  }
}

void ReportListView::CommitCaptionEdit(QTreeWidgetItem* row, QString text) {
  if (!row) return;
  if (captionEdited_) captionEdited_(row, text);
  row->setText(0, text);
}

bool ReportListView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (index.isValid() && index.column() != 0) {
    if (trigger != EditKeyPressed && trigger != AllEditTriggers) return false;
    return QTreeWidget::edit(index.siblingAtColumn(0), trigger, event);
  }
  return QTreeWidget::edit(index, trigger, event);
}

int ReportListView::ImageIndex(const QTreeWidgetItem* row) {
  const QVariant index = row->data(0, kImageIndexRole);
  return index.isValid() ? index.toInt() : -1;
}

QStringList ReportListView::Captions() const {
  QStringList captions;
  for (int i = 0; i < topLevelItemCount(); ++i) captions.append(topLevelItem(i)->text(0));
  return captions;
}

bool ReportListView::HasSelection() const { return !selectedItems().isEmpty(); }

QTreeWidgetItem* ReportListView::FirstSelectedRow() const {
  for (int i = 0; i < topLevelItemCount(); ++i) {
    if (topLevelItem(i)->isSelected()) return topLevelItem(i);
  }
  return nullptr;
}

int ReportListView::TextRoom(int column) const {
  // The item view keeps this margin on both sides of a cell's text; the grid
  // line takes one more pixel.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  return columnWidth(column) - 2 * margin - 1;
}

void ReportListView::FitColumnText(int column, const QString& sample) {
  const int room = TextRoom(column);
  QFont fitted = font();
  for (int stretch = QFont::Unstretched; stretch > QFont::ExtraCondensed; stretch -= 5) {
    fitted.setStretch(stretch);
    if (QFontMetrics(fitted).horizontalAdvance(sample) <= room) break;
  }
  if (fitted.stretch() == QFont::Unstretched) return;
  // Only the width changes; face and size still come from the window.
  QFont narrowed;
  narrowed.setStretch(fitted.stretch());
  setFont(narrowed);
}

int ReportListView::CompareCaptions(const QString& left, const QString& right) const {
  return collator_.compare(left, right);
}

void ReportListView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidget::mouseDoubleClickEvent(event);
  emit DblClick();
}

bool RowItem::operator<(const QTreeWidgetItem& other) const {
  const auto* list = qobject_cast<const ReportListView*>(treeWidget());
  const QString left = text(0);
  const QString right = other.text(0);
  if (!list) return QString::localeAwareCompare(left, right) < 0;
  return list->CompareCaptions(left, right) < 0;
}

}  // namespace telefilo
