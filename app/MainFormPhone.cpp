// SPDX-License-Identifier: GPL-3.0-or-later
// The phone commands: the port, the session and the navigation.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QStringList>

#include "MainForm.h"
#include "Pacing.h"
#include "RemoteNavigation.h"
#include "ReportListView.h"
#include "Session.h"

namespace telefilo {

namespace {
// The longest folder name a double-click sends.
constexpr int kMaxFolderNameLength = 255;
}  // namespace

void TMainForm::btn_OBEX_ConnectClick() {
  if (ObexConnect(link_) != ConnectOutcome::Connected) return;
  ShowConnected();
  QCoreApplication::processEvents();
  // A close meanwhile cancels the listing that would follow.
  if (link_.state.AbortRequested) return;
  Pacing::Pause(link_.state.PhoneDelay);
  FillRemoteList(RefreshRemoteList(link_));
}

void TMainForm::btn_OBEX_DisconnectClick() {
  ObexDisconnect(link_);
  LV->RemoveAllRows();
  ShowDisconnected();
}

void TMainForm::btn_GotoRootClick() { EnterRemoteFolder(QStringLiteral("/")); }

void TMainForm::btn_GotoParentClick() { EnterRemoteFolder(QStringLiteral("..")); }

void TMainForm::btn_RefreshClick() { FillRemoteList(RefreshRemoteList(link_)); }

void TMainForm::LVDblClick() {
  // Only a folder row opens; a file row or an empty spot does nothing.
  const QTreeWidgetItem* row = LV->FirstSelectedRow();
  if (!row || ReportListView::ImageIndex(row) != kFolderImage) return;
  EnterRemoteFolder(row->text(0).left(kMaxFolderNameLength));
}

// The list is refreshed even when the phone refused the move.
void TMainForm::EnterRemoteFolder(const QString& name) {
  if (ChangeRemoteFolder(link_, name)) TrackRemoteFolder(name);
  if (link_.state.AbortRequested) return;  // cancelled by a close
  Pacing::Pause(link_.state.PhoneDelay);
  FillRemoteList(RefreshRemoteList(link_));
}

void TMainForm::FillRemoteList(const QList<RemoteRow>& rows) {
  // The old rows stay on screen while the listing is fetched.
  LV->RemoveAllRows();
  for (const RemoteRow& row : rows) {
    LV->AddRow(row.caption, {row.sizeText, row.timeText}, row.imageIndex);
  }
}

}  // namespace telefilo
