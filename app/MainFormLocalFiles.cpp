// The local file list: its media files with their icons and sizes, and the
// Open and Rename commands on its rows.
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include "FolderReading.h"
#include "LocalOpen.h"
#include "LocalPaths.h"
#include "MainForm.h"
#include "MediaFilter.h"
#include "ReportListView.h"
#include "SafeRename.h"

namespace telefilo {

QIcon TMainForm::ShellSmallIcon(const QString& path) {
  // Asked once per file type, so a provider of its own each time costs
  // nothing and outlives no application object.
  const QFileIconProvider provider;
  return provider.icon(QFileInfo(path));
}

int TMainForm::ShellIconIndex(const QString& path) {
  // Files of one type share one icon: the store grows with the types seen,
  // not with every listing.
  const QString type = QLocale().toLower(FileExtension(path));
  const auto found = shellIconIndex_.constFind(type);
  if (found != shellIconIndex_.constEnd()) return *found;
  const QIcon icon = ShellSmallIcon(path);
  const int index = icon.isNull() ? -1 : static_cast<int>(Shell_ImageList.size());
  if (!icon.isNull()) {
    Shell_ImageList.append(icon);
    FilesView->SetImageList(Shell_ImageList);
  }
  shellIconIndex_.insert(type, index);
  return index;
}

void TMainForm::TVChange(QTreeWidgetItem* node) {
  ShowLocalPath(node);
  FilesView->RemoveAllRows();
  if (!node) return;
  const QString folder = node->data(0, kDirNameRole).value<TDirName>().path;
  QList<QTreeWidgetItem*> rows;
  for (const LocalFile& file : ListMediaFiles(folder)) {
    const int image = ShellIconIndex(JoinPath(folder, file.name));
    QTreeWidgetItem* row = FilesView->MakeRow(file.name, {QString::number(file.size)}, image);
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    rows.append(row);
  }
  FilesView->AddRows(rows);
}

void TMainForm::btn_OpenFileClick() {
  const QTreeWidgetItem* row = FilesView->FirstSelectedRow();
  if (!row) return;
  const QString folder = CurrentLocalFolder();
  const QString name = row->text(0);
  const quint32 check = CheckBeforeOpen(folder, name);
  if (check != kOpenReady) {
    ShowCommandMessage(ExecErrorText(check));
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(JoinPath(folder, name)))) {
    ShowCommandMessage(QStringLiteral("The desktop could not open \"%1\". Check that a program "
                                      "is set up to open files of this type.")
                           .arg(name));
  }
}

void TMainForm::btn_RenameFileClick() {
  QTreeWidgetItem* row = FilesView->FirstSelectedRow();
  if (!row) return;
  FilesView->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
  FilesView->editItem(row, 0);
}

void TMainForm::FilesViewEdited(QTreeWidgetItem* row, QString& text) {
  const QString oldName = row->text(0);
  if (!TV->currentItem()) {
    text = oldName;
    return;
  }
  // Refusals are not reported: the row simply keeps its name.
  if (RenameNoReplace(CurrentLocalFolder(), oldName, text) != RenameOutcome::kRenamed) {
    text = oldName;
  }
}

}  // namespace telefilo
