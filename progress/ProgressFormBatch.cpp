// SPDX-License-Identifier: GPL-3.0-or-later
// A transfer batch's events, shown in the progress window's fields.
#include <QLabel>
#include <QProgressBar>

#include "ProgressForm.h"

namespace telefilo {

void TProgressForm::BatchStarted(const QString& operation, qint64 bytes) {
  BatchTotalBytes = bytes;
  StaticText3->setText(QStringLiteral("0"));
  StaticText4->setText(QString::number(bytes));
  SetBarMaximum(PB2, bytes);
  SetBarPosition(PB2, 0);
  st_Name->setText(operation);
  show();
}

void TProgressForm::BatchCounted(qint64 bytes) {
  BatchTotalBytes = bytes;
  StaticText4->setText(QString::number(bytes));
  SetBarMaximum(PB2, bytes);
}

// PB1's position is not reset here; FileFinished has already set it to 0, so the new maximum
// starts from an empty bar.
void TProgressForm::FileStarted(const QString& name, const QString& sizeText, qint64 size) {
  StaticText1->setText(QStringLiteral("0"));
  StaticText2->setText(sizeText);
  st_FileName->setText(name);
  SetBarMaximum(PB1, size);
}

void TProgressForm::FileProgress(qint64 fileDone, qint64 lineBytes) {
  StaticText1->setText(QString::number(fileDone));
  SetBarPosition(PB1, fileDone);
  // Adds the bytes sent on the line, not the file's progress, to BytesSinceShow, so the timer's
  // speed counts line traffic.
  LastPacketSended(lineBytes);
}

void TProgressForm::FileFinished(qint64 batchDone) {
  StaticText1->setText(QStringLiteral("0"));
  StaticText2->setText(QStringLiteral("0"));
  SetBarPosition(PB1, 0);
  // batchDone counts bytes in finished files only, so PB2 and StaticText3 move once per file.
  SetBarPosition(PB2, batchDone);
  StaticText3->setText(QString::number(batchDone));
}

void TProgressForm::BatchFinished(bool clearBatchFields) {
  hide();
  // With false (an upload), the batch totals stay visible in the hidden window until the next
  // BatchStarted overwrites them.
  if (!clearBatchFields) return;
  StaticText3->setText(QStringLiteral("0"));
  StaticText4->setText(QStringLiteral("0"));
  BatchTotalBytes = 0;
  SetBarPosition(PB2, 0);
}

}  // namespace telefilo
