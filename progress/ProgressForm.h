// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "AbortFlag.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace telefilo {

// The "Transaction progress" window. Created hidden at start-up and kept for
// the program's life; the download and upload show it around a batch.
//
// Keep it a top-level window (no parent): disabling the main window would
// otherwise disable this window and its Cancel button with it.
class TProgressForm : public QWidget {
  Q_OBJECT

 public:
  using ClockFn = std::function<QDateTime()>;

  explicit TProgressForm(QWidget* parent = nullptr);
  ~TProgressForm() override;

  // The window that is disabled while this one is shown and that this one is
  // centred on. May be null; a destroyed main window is forgotten.
  void setMainWindow(QWidget* mainWindow);
  QWidget* mainWindow() const { return mainWindow_; }

  // The link's AbortRequested flag, raised by Cancel. May be null.
  void setAbortFlag(AbortFlag* abortFlag) { abortFlag_ = abortFlag; }

  // Where the current local time comes from; tests pass a fake clock.
  // An empty function restores the real clock.
  void setClock(ClockFn clock);

  // Progress counters. The transfer code writes BatchTotalBytes before showing
  // the window; the other two belong to the window. 64-bit: a batch may pass
  // 4 GiB.
  qint64 BatchTotalBytes = 0;
  QDateTime ProgressStartTime;  // moment the window was last shown
  qint64 BytesSinceShow = 0;    // bytes reported since then

  // Adds count to BytesSinceShow and does nothing else.
  void LastPacketSended(qint64 count);

  // What a batch does, onto the window's fields. BatchStarted fills the
  // batch fields and shows the window; FileStarted fills the file's;
  // FileProgress moves StaticText1 and PB1 to the bytes of the file so far
  // (the bar stops at its maximum) and adds `lineBytes` to BytesSinceShow;
  // FileFinished sets the file fields back to 0 and moves StaticText3 and
  // PB2 to the bytes behind the batch; BatchFinished hides the window and,
  // when asked (a download), clears the batch fields.
  void BatchStarted(const QString& operation, qint64 bytes);
  // The batch's size, known once its folders have been walked.
  void BatchCounted(qint64 bytes);
  void FileStarted(const QString& name, const QString& sizeText, qint64 size);
  void FileProgress(qint64 fileDone, qint64 lineBytes);
  void FileFinished(qint64 batchDone);
  void BatchFinished(bool clearBatchFields);

  // The bars count bytes, which may pass the range of a bar (2 GiB): a
  // larger maximum is divided down by a power of two, and its positions
  // with it. A position outside 0..maximum shows as the nearer end.
  static void SetBarMaximum(QProgressBar* bar, qint64 maximum);
  static void SetBarPosition(QProgressBar* bar, qint64 position);

  // Handlers. Showing and hiding the window runs FormShow / FormHide; the
  // Cancel button runs Button1Click; Timer1 runs Timer1Timer.
  void FormShow();
  void FormHide();
  void Button1Click();
  void Timer1Timer();

  // Controls, top to bottom. Every label shows its text as plain text: the
  // file names come from the phone and may look like markup.
  QLabel* Label1 = nullptr;       // "Operation in process:"
  QLabel* st_Name = nullptr;      // what the batch does
  QLabel* Label3 = nullptr;       // "File progress:"
  QLabel* st_FileName = nullptr;  // file being moved
  QProgressBar* PB1 = nullptr;    // current file
  QLabel* Label4 = nullptr;       // "Total progress:"
  QProgressBar* PB2 = nullptr;    // batch
  QLabel* Label5 = nullptr;       // "File data sent/received:"
  QLabel* StaticText1 = nullptr;  // file bytes moved
  QLabel* Label6 = nullptr;       // "/"
  QLabel* StaticText2 = nullptr;  // file size
  QLabel* Label7 = nullptr;       // "Total data sent/received:"
  QLabel* StaticText3 = nullptr;  // batch bytes in finished files
  QLabel* Label8 = nullptr;       // "/"
  QLabel* StaticText4 = nullptr;  // BatchTotalBytes
  QLabel* Label9 = nullptr;       // "Average data I/O speed:"
  QLabel* StaticText5 = nullptr;  // average speed
  QLabel* Label11 = nullptr;      // "Elapsed / Estimated time:"
  QLabel* StaticText6 = nullptr;  // elapsed time
  QLabel* Label10 = nullptr;      // "/"
  QLabel* StaticText7 = nullptr;  // estimated time left
  QLabel* Label2 = nullptr;       // how to cancel
  QPushButton* Button1 = nullptr; // "Cancel"
  QTimer* Timer1 = nullptr;       // once a second while shown

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QDateTime Now() const;

  QPointer<QWidget> mainWindow_;
  AbortFlag* abortFlag_ = nullptr;
  ClockFn clock_;
};

}  // namespace telefilo
