// SPDX-License-Identifier: GPL-3.0-or-later
// The phone commands: the port, the session and the navigation.
#include <QAction>
#include <QComboBox>
#include <QStringList>
#include <memory>
#include <optional>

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

// The phone commands' work runs on the phone thread; the results come back
// here. A result is held by a shared pointer the two parts share.

void TMainForm::btn_OBEX_ConnectClick() {
  struct Result {
    bool connected = false;
    std::optional<QList<RemoteRow>> rows;
  };
  auto result = std::make_shared<Result>();
  RunPhoneJob(
      [this, result] {
        if (ObexConnect(link_) != ConnectOutcome::Connected) return;
        result->connected = true;
        // The connected state shows while the folder is listed.
        phoneUser_.Post([this] { ShowConnected(); });
        // A close meanwhile cancels the listing that would follow.
        if (link_.state.AbortRequested) return;
        Pacing::Pause(link_.state.PhoneDelay);
        if (link_.state.AbortRequested) return;
        result->rows = RefreshRemoteList(link_);
      },
      [this, result] {
        if (result->rows) FillRemoteList(*result->rows);
      });
}

void TMainForm::btn_OBEX_DisconnectClick() {
  RunPhoneJob([this] { ObexDisconnect(link_); },
              [this] {
                LV->RemoveAllRows();
                ShowDisconnected();
              });
}

void TMainForm::btn_GotoRootClick() { EnterRemoteFolder(QStringLiteral("/")); }

void TMainForm::btn_GotoParentClick() { EnterRemoteFolder(QStringLiteral("..")); }

void TMainForm::btn_RefreshClick() {
  auto rows = std::make_shared<std::optional<QList<RemoteRow>>>();
  RunPhoneJob([this, rows] { *rows = RefreshRemoteList(link_); },
              [this, rows] {
                if (*rows) FillRemoteList(**rows);
              });
}

void TMainForm::LVDblClick() {
  // Only a folder row opens; a file row or an empty spot does nothing.
  const QTreeWidgetItem* row = LV->FirstSelectedRow();
  if (!row || ReportListView::ImageIndex(row) != kFolderImage) return;
  EnterRemoteFolder(row->text(0).left(kMaxFolderNameLength));
}

// The list is refreshed even when the phone refused the move.
void TMainForm::EnterRemoteFolder(const QString& name) {
  auto rows = std::make_shared<std::optional<QList<RemoteRow>>>();
  auto moved = std::make_shared<bool>(false);
  RunPhoneJob(
      [this, name, rows, moved] {
        *moved = ChangeRemoteFolder(link_, name);
        if (link_.state.AbortRequested) return;  // cancelled by a close
        Pacing::Pause(link_.state.PhoneDelay);
        if (link_.state.AbortRequested) return;
        *rows = RefreshRemoteList(link_);
      },
      [this, name, rows, moved] {
        if (*moved) TrackRemoteFolder(name);
        if (*rows) FillRemoteList(**rows);
      });
}

void TMainForm::FillRemoteList(const QList<RemoteRow>& rows) {
  // The old rows stay on screen while the listing is fetched.
  LV->RemoveAllRows();
  for (const RemoteRow& row : rows) {
    QTreeWidgetItem* item = LV->AddRow(row.caption, {row.sizeText, row.timeText}, row.imageIndex);
    item->setData(0, kListedTimeRole, row.modified);
  }
}

}  // namespace telefilo
