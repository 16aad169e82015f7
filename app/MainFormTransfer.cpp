// SPDX-License-Identifier: GPL-3.0-or-later
// The transfers: download, upload and delete. The work itself is the core's
// (Transfers.h), shared with the command-line tool; these handlers hand it
// the selected rows and the local folder, and show what it reports in the
// progress window, the message boxes and the lists.
#include <QFile>
#include <QLabel>
#include <algorithm>
#include <memory>

#include "BuildInfo.h"
#include "MainForm.h"
#include "ProgressForm.h"
#include "ReportListView.h"
#include "TransferRequests.h"
#include "Transfers.h"

namespace telefilo {

namespace {

// The selected rows of a list, top to bottom.
QList<QTreeWidgetItem*> SelectedItems(const ReportListView& list) {
  QList<QTreeWidgetItem*> items;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list.topLevelItem(i);
    if (item->isSelected()) items.append(item);
  }
  return items;
}

QList<TransferRow> RowsOf(const QList<QTreeWidgetItem*>& items) {
  QList<TransferRow> rows;
  for (const QTreeWidgetItem* item : items)
    rows.append({item->text(0), item->text(1), ReportListView::ImageIndex(item),
                 item->data(0, TMainForm::kListedTimeRole).toString()});
  return rows;
}

}  // namespace

QList<TransferRow> TMainForm::SelectedPhoneRows() const { return RowsOf(SelectedItems(*LV)); }

void TMainForm::btn_DownloadFileClick() {
  DownloadInto(SelectedPhoneRows(), CurrentLocalFolder(), CurrentLocalFolderRaw(),
               QPersistentModelIndex(TV->currentIndex()));
}

void TMainForm::DownloadInto(const QList<TransferRow>& rows, const QString& folder,
                             const QByteArray& rawFolder, const QPersistentModelIndex& node) {
  // Files are saved under the folder's path as text; a folder whose name
  // the text cannot carry whole would put them somewhere else.
  if (!folder.isEmpty() && QFile::encodeName(folder) != rawFolder) {
    ShowCommandMessage(QStringLiteral(
        "The local folder's name is not valid text, so files cannot be saved into it. "
        "Choose another local folder."));
    return;
  }
  const bool folders =
      std::any_of(rows.begin(), rows.end(), [](const TransferRow& row) { return row.IsFolder(); });
  auto outcome = std::make_shared<TransferOutcome>();
  RunPhoneJob(
      [this, folder, rows, outcome] {
        *outcome = DownloadFiles(link_, phoneUser_, rows,
                                 folder.isEmpty() ? std::nullopt : std::optional<QString>(folder));
      },
      [this, folder, rawFolder, node, folders, outcome] {
        // The new files appear at once, also those that arrived before the
        // phone went away; new folders join the tree.
        if (outcome->started || (phoneJobFailed_ && !folder.isEmpty())) {
          if (rawFolder == listFolderRaw_) RebuildLocalFileList();
          if (folders && node.isValid()) RereadSubFolders(TV->itemFromIndex(node));
        }
        ReportBatchEnd(QStringLiteral("Download"), *outcome,
                       QStringLiteral("These files were not downloaded, and nothing was saved "
                                      "under their names: "));
        RecoverPhoneFolder(*outcome);
      });
}

void TMainForm::btn_UploadFileClick() {
  LocalItems items{{}, CurrentLocalFolder()};
  // Each file by its bytes, whatever its caption shows.
  for (const QTreeWidgetItem* row : SelectedItems(*FilesView))
    items.items.append({row->text(0), row->text(1),
                        JoinRawPath(CurrentLocalFolderRaw(), RawNameOf(row)),
                        LocalItem::Kind::File});
  UploadItems(items);
}

void TMainForm::UploadItems(const LocalItems& items) {
  // What the phone's folder holds, as its list shows it: a file of one of
  // these names is replaced only with the user's word.
  const QStringList phoneNames = LV->Captions();
  const FolderFiles files = act_AllFiles->isChecked() ? FolderFiles::All : FolderFiles::Media;
  auto outcome = std::make_shared<TransferOutcome>();
  RunPhoneJob(
      [this, items, phoneNames, files, outcome] {
        // Which of them are folders the disk says, here, off the window's thread.
        QList<TransferRow> rows;
        QList<QByteArray> paths;
        ResolveLocalItems(items.items, rows, paths);
        *outcome = UploadFiles(link_, phoneUser_, rows, items.folder, paths, phoneNames, files);
      },
      [this, outcome] {
        ReportBatchEnd(QStringLiteral("Upload"), *outcome,
                       QStringLiteral("These files were not sent to the phone: "));
        RecoverPhoneFolder(*outcome);
      });
}

void TMainForm::RecoverPhoneFolder(const TransferOutcome& outcome) {
  // The phone is somewhere else than the list and the status bar say; its
  // root is the one folder the window can be sure to reach.
  if (!outcome.folderLost || !link_.state.IsConnected || closeDeferred_ || closing_) return;
  EnterRemoteFolder(QStringLiteral("/"));
}

void TMainForm::btn_DeleteFileClick() {
  deleteRows_ = SelectedItems(*LV);
  const QList<TransferRow> rows = RowsOf(deleteRows_);
  auto outcome = std::make_shared<TransferOutcome>();
  RunPhoneJob([this, rows, outcome] { *outcome = DeleteFiles(link_, phoneUser_, rows); },
              [this, outcome] {
                deleteRows_.clear();
                ReportBatchEnd(QStringLiteral("Delete"), *outcome, QString());
              });
}

void TMainForm::ReportBatchEnd(const QString& batch, const TransferOutcome& outcome,
                               const QString& notDoneText) {
  // A batch that ended in an error (reported after this) has no summary;
  // the last batch's must not stand beside it as if it were this one's.
  if (phoneJobFailed_) {
    SetStatusNote(QString());
    return;
  }
  // The status bar sums the batch up in one line, and says why the phone
  // list emptied when the batch ended the session.
  QString note;
  if (outcome.started) {
    note = QStringLiteral("%1: %2 done, %3 skipped, %4 failed%5.")
               .arg(batch, QString::number(outcome.succeeded), QString::number(outcome.skipped),
                    QString::number(outcome.failed),
                    outcome.cancelled ? QStringLiteral(", cancelled") : QString());
  }
  if (outcome.disconnected) {
    if (!note.isEmpty()) note += QLatin1Char(' ');
    note += outcome.cancelled
                ? QStringLiteral(
                      "The phone was disconnected to end the transfer; "
                      "\"OBEX Connect\" goes on.")
                : QStringLiteral("The phone was disconnected; \"OBEX Connect\" goes on.");
  }
  if (!note.isEmpty()) SetStatusNote(note);
  // A close asked for meanwhile ended the batch; it needs no report.
  const QString lost = link_.TakeSessionLost();
  if (closeDeferred_) return;
  // One box: why the session ended, if it had to, and what was not moved.
  QStringList parts;
  if (!lost.isEmpty()) parts.append(lost);
  if (!outcome.notDone.isEmpty() && !notDoneText.isEmpty())
    parts.append(notDoneText + ShortNameList(outcome.notDone) + QLatin1Char('.'));
  if (parts.isEmpty()) return;
  if (!lost.isEmpty()) {
    ShowLinkMessage(parts.join(QLatin1Char('\n')));
  } else {
    ShowCommandMessage(parts.join(QLatin1Char('\n')));
  }
}

// --- TransferUser.

bool TMainForm::AskQuestion(TransferQuestion question, const QString& text) {
  switch (question) {
    case TransferQuestion::TruncateLongName:
      return MessageBox({text, kApplicationTitle, QMessageBox::Critical,
                         QMessageBox::Yes | QMessageBox::No, nullptr}) == QMessageBox::Yes;
    case TransferQuestion::DeleteFiles:
      break;
  }
  return AskCommandQuestion(text);
}

ReplaceAnswer TMainForm::AskReplace(const QString&, bool, const QString& text) {
  // Over the progress window, which stays on top while a batch runs.
  MessageBoxRequest request{text, kApplicationTitle, QMessageBox::Question,
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll |
                                QMessageBox::NoToAll | QMessageBox::Cancel,
                            ProgressShown() ? progressForm_.data() : nullptr};
  request.buttonTexts = {{QMessageBox::Yes, QStringLiteral("Replace")},
                         {QMessageBox::No, QStringLiteral("Skip")},
                         {QMessageBox::YesToAll, QStringLiteral("Replace all")},
                         {QMessageBox::NoToAll, QStringLiteral("Skip all")},
                         {QMessageBox::Cancel, QStringLiteral("Cancel")}};
  switch (MessageBox(request)) {
    case QMessageBox::Yes:
      return ReplaceAnswer::Replace;
    case QMessageBox::No:
      return ReplaceAnswer::Skip;
    case QMessageBox::YesToAll:
      return ReplaceAnswer::ReplaceAll;
    case QMessageBox::NoToAll:
      return ReplaceAnswer::SkipAll;
    default:
      // Cancel, or the box closed by its window's close button.
      return ReplaceAnswer::Cancel;
  }
}

void TMainForm::BatchStarted(const QString& operation, int, qint64 bytes) {
  downloadBatch_ = operation == QLatin1String(kDownloadOperation);
  if (progressForm_) progressForm_->BatchStarted(operation, bytes);
}

void TMainForm::BatchCounted(int, qint64 bytes) {
  if (progressForm_) progressForm_->BatchCounted(bytes);
}

void TMainForm::FileStarted(const QString& name, const QString& sizeText, qint64 size) {
  if (progressForm_) progressForm_->FileStarted(name, sizeText, size);
}

void TMainForm::FileProgress(qint64 fileDone, qint64, qint64 lineBytes) {
  if (progressForm_) progressForm_->FileProgress(fileDone, lineBytes);
}

void TMainForm::FileFinished(FileOutcome, qint64 batchDone) {
  if (progressForm_) progressForm_->FileFinished(batchDone);
}

void TMainForm::BatchFinished(const TransferOutcome&) {
  // A download clears the batch fields; an upload leaves them.
  if (progressForm_) progressForm_->BatchFinished(downloadBatch_);
}

void TMainForm::Disconnected() {
  LV->RemoveAllRows();
  ShowDisconnected();
}

void TMainForm::RemoteRowDeleted(int index) {
  if (index < 0 || index >= deleteRows_.size()) return;
  QTreeWidgetItem* row = deleteRows_[index];
  deleteRows_[index] = nullptr;
  // Only a row that is still in the list; a refresh may have replaced it.
  if (row && LV->indexOfTopLevelItem(row) >= 0) delete row;
}

void TMainForm::RemoteListRefreshed(const QList<RemoteRow>& rows) { FillRemoteList(rows); }

}  // namespace telefilo
