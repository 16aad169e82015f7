// SPDX-License-Identifier: GPL-3.0-or-later
// The window after the phone's far side went away, and a close asked for
// while a phone command runs.
#include <QAction>
#include <QComboBox>

#include "ErrorReport.h"
#include "MainForm.h"
#include "ReportListView.h"

namespace telefilo {

void TMainForm::RunLinkCommand(Handler handler) {
  RunReportingErrors([this, handler] {
    // Only a port that was open and closed itself is lost; a port that could
    // not be opened leaves every state as it was.
    const bool wasOpen = link_.port.IsOpen();
    try {
      (this->*handler)();
    } catch (const PortError&) {
      // The state is set before the one message about the lost port shows.
      if (wasOpen && !link_.port.IsOpen()) ShowPortLost();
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
    ShowLinkMessage(lost);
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
  if (!link_.Busy()) return false;
  // The engine sees the flag at its next step, sends ABORT and returns; the
  // command then ends and the close goes on.
  link_.state.AbortRequested = true;
  closeDeferred_ = true;
  return true;
}

}  // namespace telefilo
