// SPDX-License-Identifier: GPL-3.0-or-later
// The local file list: its media files with their icons and sizes, and the
// Open and Rename commands on its rows.
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "ErrorReport.h"
#include "LocalOpen.h"
#include "LocalPaths.h"
#include "MainForm.h"
#include "MediaFilter.h"
#include "Pacing.h"
#include "ReportListView.h"
#include "SafeRename.h"

namespace telefilo {

QIcon TMainForm::ShellSmallIcon(const QString& path) {
  // By the name alone: the file itself is not opened on the window's thread,
  // where a file on a mount that never answers would hold everything up.
  const QMimeDatabase types;
  const QMimeType type = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) icon = QFileIconProvider().icon(QAbstractFileIconProvider::File);
  return icon;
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
  // The list and the path box show this node's folder from now on; what is
  // still to come of an earlier read is dropped.
  listRead_.Cancel();
  listFolder_ = node ? node->data(0, kDirNameRole).value<TDirName>().path : QString();
  ShowLocalPath(node);
  FilesView->RemoveAllRows();
  ShowReading(false);
  if (listFolder_.isEmpty()) return;
  const QString folder = listFolder_;
  listRead_ = fileReads_.Read(
      folder,
      [folder, stuckAfter = Pacing::Scaled(kReadingDelayMs)](const FileReads::Report& report) {
        ReadMediaFiles(folder, report, stuckAfter);
      },
      {[this, folder](const QList<LocalFile>& files) {
         RunReportingErrors([&] { AddFileRows(folder, files); });
       },
       [this] { ShowReading(false); }});
  // A quick read shows its rows without a flash of the notice.
  readingTimer_->start(Pacing::Scaled(kReadingDelayMs));
}

void TMainForm::AddFileRows(const QString& folder, const QList<LocalFile>& files) {
  QList<QTreeWidgetItem*> rows;
  rows.reserve(files.size());
  for (const LocalFile& file : files) {
    const int image = ShellIconIndex(JoinPath(folder, file.name));
    QTreeWidgetItem* row = FilesView->MakeRow(file.name, {QString::number(file.size)}, image);
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    rows.append(row);
  }
  FilesView->AddRows(rows);
  if (ReadingLabel->isVisible()) ShowReading(true);
}

void TMainForm::ShowReading(bool shown) {
  if (!shown) {
    ReadingLabel->hide();
    return;
  }
  // Below the rows found so far, as far down as the list has room.
  const int count = FilesView->topLevelItemCount();
  int y = 2;
  if (count > 0) y = FilesView->visualItemRect(FilesView->topLevelItem(count - 1)).bottom() + 2;
  y = std::max(0, std::min(y, FilesView->viewport()->height() - ReadingLabel->height()));
  ReadingLabel->move(2, y);
  ReadingLabel->show();
  ReadingLabel->raise();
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
