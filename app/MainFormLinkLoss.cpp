// SPDX-License-Identifier: GPL-3.0-or-later
// The window after the phone's far side went away, and a close asked for
// while a phone command runs.
#include <QAction>
#include <QComboBox>

#include "ErrorReport.h"
#include "MainForm.h"
#include "ReportListView.h"

namespace telefilo {

void TMainForm::RunPhoneJob(std::function<void()> job, std::function<void()> done) {
  // A Cancel belongs to the command it was pressed in. One that came after
  // its command's last look at the flag (the progress window still showing
  // while the phone thread had already ended the batch) must not stop this
  // command; nothing runs on the phone thread now, so no Cancel is lost.
  link_.state.AbortRequested = false;
  phone_.Run(std::move(job), [this, done = std::move(done)](std::exception_ptr error) {
    PhoneJobEnded(error, done);
  });
}

void TMainForm::PhoneJobEnded(std::exception_ptr error, const std::function<void()>& done) {
  phoneJobFailed_ = error != nullptr;
  RunReportingErrors([&] {
    try {
      // The window shows what the command did, also when it ended in an
      // error; the error is reported after that.
      if (done) done();
      if (error) std::rethrow_exception(error);
    } catch (const PortError&) {
      // The state is set before the one message about the lost port shows.
      if (!link_.port.IsOpen()) ShowPortLost();
      throw;
    }
  });
  // A close that came meanwhile acted as Cancel; the flag was for this command.
  if (closeDeferred_) link_.state.AbortRequested = false;
  // The link ended a session it could not bring back in step (and said so):
  // the window shows it disconnected, whichever command ran.
  const QString lost = link_.TakeSessionLost();
  if (!lost.isEmpty() && link_.port.IsOpen()) {
    LV->RemoveAllRows();
    ShowDisconnected();
    LVChange();
    if (!closeDeferred_) ShowLinkMessage(lost);
  }
  if (closeDeferred_ && !phone_.Busy()) {
    closeDeferred_ = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void TMainForm::ShowPortLost() {
  // The port closed itself; nothing of the session is left, nor of the
  // transfer it ran: a Cancel that was still pending must not cancel the
  // next session's CONNECT.
  link_.state.IsConnected = false;
  link_.state.AbortRequested = false;
  link_.state.UploadPending = false;
  link_.state.ReceivingToFile = false;
  LV->RemoveAllRows();
  ShowDisconnected();
  btn_OBEX_Connect->setEnabled(false);
  LVChange();
  FilesViewChange();
  const bool offered = COM_Ports->count() > 0;
  SetPortBoxEnabled(offered);
  btn_OpenPort->setEnabled(offered);
  UpdateStatus();
}

bool TMainForm::CancelForClose() {
  if (!phone_.Busy()) return false;
  // The engine sees the flag at its next step, sends ABORT and returns; the
  // command then ends and the close goes on.
  link_.state.AbortRequested = true;
  closeDeferred_ = true;
  return true;
}

}  // namespace telefilo
