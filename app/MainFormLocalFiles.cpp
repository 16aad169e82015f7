// SPDX-License-Identifier: GPL-3.0-or-later
// The local file list: its media files with their icons and sizes, and the
// Open and Rename commands on its rows.
#include <QDesktopServices>
#include <QFile>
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
  const TDirName dir = node ? node->data(0, kDirNameRole).value<TDirName>() : TDirName{};
  listFolder_ = dir.path;
  listFolderRaw_ = dir.raw.isEmpty() ? QFile::encodeName(dir.path) : dir.raw;
  ShowLocalPath(node);
  FilesView->RemoveAllRows();
  ShowReading(false);
  if (listFolder_.isEmpty()) return;
  const QString folder = listFolder_;
  const QByteArray raw = listFolderRaw_;
  const Mailbox::Sender send = localMail_.MakeSender();
  // `this` is used only in calls the mailbox delivers, so while the window lives.
  const auto late = [send, this, folder, raw](const QList<LocalFile>& files) {
    send([this, folder, raw, files] {
      RunReportingErrors([&] { AddFileRows(folder, raw, files, true); });
    });
  };
  const bool allFiles = act_AllFiles && act_AllFiles->isChecked();
  listRead_ = fileReads_.Read(
      QString::fromLatin1(raw),
      [raw, late, allFiles](const FileReads::Report& report) {
        ReadMediaFiles(raw, report, late, allFiles);
      },
      {[this, folder, raw](const QList<LocalFile>& files) {
         RunReportingErrors([&] { AddFileRows(folder, raw, files); });
       },
       [this] { ShowReading(false); }});
  // A quick read shows its rows without a flash of the notice.
  readingTimer_->start(Pacing::Scaled(kReadingDelayMs));
}

void TMainForm::AddFileRows(const QString& folder, const QByteArray& rawFolder,
                            const QList<LocalFile>& files, bool late) {
  if (late && rawFolder != listFolderRaw_) return;
  QList<QTreeWidgetItem*> rows;
  rows.reserve(files.size());
  for (const LocalFile& file : files) {
    if (late && RowByRawName(file.rawName)) continue;
    const int image = ShellIconIndex(JoinPath(folder, file.name));
    QTreeWidgetItem* row = FilesView->MakeRow(file.name, {QString::number(file.size)}, image);
    row->setData(0, kRawNameRole, file.rawName);
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    rows.append(row);
  }
  if (rows.isEmpty()) return;
  FilesView->AddRows(rows);
  if (ReadingLabel->isVisible()) ShowReading(true);
}

QTreeWidgetItem* TMainForm::RowByRawName(const QByteArray& rawName) const {
  for (int i = 0; i < FilesView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = FilesView->topLevelItem(i);
    if (RawNameOf(row) == rawName) return row;
  }
  return nullptr;
}

QByteArray TMainForm::RawNameOf(const QTreeWidgetItem* row) {
  const QVariant raw = row->data(0, kRawNameRole);
  return raw.isValid() ? raw.toByteArray() : QFile::encodeName(row->text(0));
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

template <typename Result>
void TMainForm::RunLocalJob(std::function<Result()> work, std::function<void(const Result&)> done) {
  const Mailbox::Sender send = localMail_.MakeSender();
  ++localJobs_;
  try {
    // `this` is used only in calls the mailbox delivers, so while the window lives.
    RunDetached([send, this, work = std::move(work), done = std::move(done)] {
      const Result result = work();
      send([this, done, result] {
        --localJobs_;
        RunReportingErrors([&] { done(result); });
      });
    });
  } catch (...) {
    --localJobs_;
    throw;
  }
}

void TMainForm::btn_OpenFileClick() {
  const QTreeWidgetItem* row = FilesView->FirstSelectedRow();
  if (!row) return;
  // The file is looked at off this thread: it may lie on a mount that
  // never answers.
  const QByteArray folder = CurrentLocalFolderRaw();
  const QByteArray name = RawNameOf(row);
  const QString caption = row->text(0);
  RunLocalJob<quint32>([folder, name] { return CheckBeforeOpen(folder, name); },
                       [this, folder, name, caption](const quint32& check) {
                         FileOpenChecked(JoinRawPath(folder, name), caption, check);
                       });
}

void TMainForm::FileOpenChecked(const QByteArray& path, const QString& name, quint32 check) {
  if (check != kOpenReady) {
    ShowCommandMessage(ExecErrorText(check));
    return;
  }
  // From the path's bytes: a name that is not valid UTF-8 stays the file's own.
  const QUrl url = QUrl::fromEncoded(QByteArrayLiteral("file://") + path.toPercentEncoding("/"),
                                     QUrl::StrictMode);
  if (!QDesktopServices::openUrl(url)) {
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
  const QString newName = text;
  // The row keeps its name until the rename is done, off this thread: the
  // file may lie on a mount that never answers. Refusals are not reported:
  // the row simply keeps its name.
  text = row->text(0);
  if (!TV->currentItem() || newName == text) return;
  const QByteArray folder = CurrentLocalFolderRaw();
  const QByteArray oldName = RawNameOf(row);
  RunLocalJob<RenameOutcome>(
      [folder, oldName, newName] { return RenameNoReplace(folder, oldName, newName); },
      [this, folder, oldName, newName](const RenameOutcome& outcome) {
        FileRenamed(folder, oldName, newName, outcome);
      });
}

void TMainForm::FileRenamed(const QByteArray& folder, const QByteArray& oldName,
                            const QString& newName, RenameOutcome outcome) {
  if (outcome != RenameOutcome::kRenamed || folder != listFolderRaw_) return;
  QTreeWidgetItem* row = RowByRawName(oldName);
  if (!row) return;
  row->setData(0, kRawNameRole, QFile::encodeName(newName));
  row->setText(0, newName);
}

}  // namespace telefilo
