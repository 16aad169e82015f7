// SPDX-License-Identifier: GPL-3.0-or-later
// The transfers: download, upload and delete. The work itself is the core's
// (Transfers.h), shared with the command-line tool; these handlers hand it
// the selected rows and the local folder, and show what it reports in the
// progress window, the message boxes and the lists.
#include <QLabel>

#include "BuildInfo.h"
#include "MainForm.h"
#include "ProgressForm.h"
#include "ReportListView.h"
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

// The names a batch did not move, for one message after it: a few by name,
// the rest counted.
QString NameList(const QStringList& names) {
  constexpr qsizetype kNamesShown = 10;
  QString list = names.mid(0, kNamesShown).join(QStringLiteral(", "));
  if (names.size() > kNamesShown) {
    list += QStringLiteral(" and %1 more").arg(names.size() - kNamesShown);
  }
  return list;
}

QList<TransferRow> RowsOf(const QList<QTreeWidgetItem*>& items) {
  QList<TransferRow> rows;
  for (const QTreeWidgetItem* item : items)
    rows.append({item->text(0), item->text(1), ReportListView::ImageIndex(item)});
  return rows;
}

}  // namespace

void TMainForm::RunTransfer(const std::function<void()>& transfer) {
  try {
    transfer();
  } catch (...) {
    // Hiding the progress window enables the main window again; the report
    // that follows must not find the program locked.
    HideProgress();
    // A batch that ended in an error has no summary; the last batch's must
    // not stand beside it as if it were this one's.
    SetStatusNote(QString());
    throw;
  }
}

void TMainForm::btn_DownloadFileClick() {
  RunTransfer([this] {
    const QString folder = CurrentLocalFolder();
    TransferOutcome outcome;
    try {
      outcome = DownloadFiles(link_, *this, RowsOf(SelectedItems(*LV)),
                              folder.isEmpty() ? std::nullopt : std::optional<QString>(folder));
    } catch (...) {
      // The files that arrived before the phone went away are there too.
      if (!folder.isEmpty()) RebuildLocalFileList();
      throw;
    }
    // The new files appear at once.
    if (outcome.started) RebuildLocalFileList();
    ReportBatchEnd(QStringLiteral("Download"), outcome,
                   QStringLiteral("These files were not downloaded, and nothing was saved under "
                                  "their names: "));
  });
}

void TMainForm::btn_UploadFileClick() {
  RunTransfer([this] {
    const TransferOutcome outcome =
        UploadFiles(link_, *this, RowsOf(SelectedItems(*FilesView)), CurrentLocalFolder());
    ReportBatchEnd(QStringLiteral("Upload"), outcome,
                   QStringLiteral("These files were not sent to the phone: "));
  });
}

void TMainForm::btn_DeleteFileClick() {
  RunTransfer([this] {
    deleteRows_ = SelectedItems(*LV);
    struct Forget {
      QList<QTreeWidgetItem*>& rows;
      ~Forget() { rows.clear(); }
    } forget{deleteRows_};
    ReportBatchEnd(QStringLiteral("Delete"), DeleteFiles(link_, *this, RowsOf(deleteRows_)),
                   QString());
  });
}

void TMainForm::ReportBatchEnd(const QString& batch, const TransferOutcome& outcome,
                               const QString& notDoneText) {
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
    parts.append(notDoneText + NameList(outcome.notDone) + QLatin1Char('.'));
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

void TMainForm::ShowProgress() {
  if (progressForm_) progressForm_->show();
}

void TMainForm::HideProgress() {
  if (progressForm_) progressForm_->hide();
}

void TMainForm::SetProgressText(ProgressText field, const QString& text) {
  if (!progressForm_) return;
  QLabel* label = nullptr;
  switch (field) {
    case ProgressText::st_Name:
      label = progressForm_->st_Name;
      break;
    case ProgressText::st_FileName:
      label = progressForm_->st_FileName;
      break;
    case ProgressText::StaticText1:
      label = progressForm_->StaticText1;
      break;
    case ProgressText::StaticText2:
      label = progressForm_->StaticText2;
      break;
    case ProgressText::StaticText3:
      label = progressForm_->StaticText3;
      break;
    case ProgressText::StaticText4:
      label = progressForm_->StaticText4;
      break;
  }
  if (label) label->setText(text);
}

void TMainForm::SetProgressMaximum(ProgressBar bar, qint64 maximum) {
  if (!progressForm_) return;
  TProgressForm::SetBarMaximum(bar == ProgressBar::PB1 ? progressForm_->PB1 : progressForm_->PB2,
                               maximum);
}

void TMainForm::SetProgressPosition(ProgressBar bar, qint64 position) {
  if (!progressForm_) return;
  TProgressForm::SetBarPosition(bar == ProgressBar::PB1 ? progressForm_->PB1 : progressForm_->PB2,
                                position);
}

void TMainForm::SetBatchTotalBytes(qint64 total) {
  if (progressForm_) progressForm_->BatchTotalBytes = total;
}

void TMainForm::LastPacketSended(qint64 count) {
  if (progressForm_) progressForm_->LastPacketSended(count);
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
