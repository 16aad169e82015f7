// SPDX-License-Identifier: GPL-3.0-or-later
// Command states: the list change handlers, the context menus and the
// connection's enabled states. Nothing else changes a command's state, and a
// change of the connection does not re-evaluate the list rules.
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QMenu>

#include "MainForm.h"
#include "ReportListView.h"

namespace telefilo {

void TMainForm::LVChange() {
  const bool canTransfer = link_.state.IsConnected && LV->HasSelection();
  btn_DownloadFile->setEnabled(canTransfer);
  btn_DeleteFile->setEnabled(canTransfer);
}

void TMainForm::FilesViewChange() {
  const bool selected = FilesView->HasSelection();
  btn_UploadFile->setEnabled(link_.state.IsConnected && selected);
  btn_OpenFile->setEnabled(selected);
  btn_RenameFile->setEnabled(selected);
}

// The menu opens where the mouse is, also for a request from the keyboard.
void TMainForm::FilesViewContextPopup(const QPoint&) { LocalPopupMenu->popup(QCursor::pos()); }

void TMainForm::LVContextPopup(const QPoint&) { RemotePopupMenu->popup(QCursor::pos()); }

void TMainForm::SetPortBoxEnabled(bool enabled) {
  COM_PortsBox->setEnabled(enabled);
  COM_Ports->setEnabled(enabled);
  COM_PortsLabel->setEnabled(enabled);
}

void TMainForm::ShowConnected() {
  btn_GotoRoot->setEnabled(true);
  btn_GotoParent->setEnabled(true);
  btn_Refresh->setEnabled(true);
  btn_NewFolder->setEnabled(true);
  btn_OBEX_Disconnect->setEnabled(true);
  btn_OBEX_Connect->setEnabled(false);
  // A new session starts at the phone's root.
  remotePath_.clear();
  SetStatusNote(QString());
  UpdateStatus();
}

void TMainForm::ShowDisconnected() {
  btn_GotoRoot->setEnabled(false);
  btn_GotoParent->setEnabled(false);
  btn_Refresh->setEnabled(false);
  btn_NewFolder->setEnabled(false);
  btn_OBEX_Disconnect->setEnabled(false);
  btn_OBEX_Connect->setEnabled(true);
  UpdateStatus();
}

}  // namespace telefilo
