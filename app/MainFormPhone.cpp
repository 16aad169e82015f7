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

namespace {

// Why `name` cannot be the name of a new folder among `names` (the phone
// list's rows), or nothing when it can.
QString NewFolderRefusal(const QString& name, const QStringList& names) {
  if (name.isEmpty()) return QStringLiteral("Type a name for the new folder.");
  if (name.contains(QLatin1Char('/'))) return QStringLiteral("A folder name cannot contain \"/\".");
  if (name == QLatin1String(".") || name == QLatin1String(".."))
    return QStringLiteral("\"%1\" cannot be the name of a folder.").arg(name);
  if (name.size() > kMaxFolderNameLength)
    return QStringLiteral("A folder name can have at most %1 characters.")
        .arg(kMaxFolderNameLength);
  // Phones' file systems mostly take names without regard to case.
  if (names.contains(name, Qt::CaseInsensitive))
    return QStringLiteral("The phone's folder already holds \"%1\". Choose another name.")
        .arg(name);
  return QString();
}

}  // namespace

void TMainForm::btn_NewFolderClick() {
  if (!link_.state.IsConnected) {
    ShowCommandMessage(QStringLiteral("No connection with phone."));
    return;
  }
  const std::optional<QString> typed =
      AskText({QStringLiteral("Name of the new folder:"), QStringLiteral("New folder")});
  if (!typed) return;
  // Spaces around a name are a slip of the keyboard, never meant.
  const QString name = typed->trimmed();
  const QString refusal = NewFolderRefusal(name, LV->Captions());
  if (!refusal.isEmpty()) {
    ShowCommandMessage(refusal);
    return;
  }
  auto rows = std::make_shared<std::optional<QList<RemoteRow>>>();
  auto lost = std::make_shared<bool>(false);
  RunPhoneJob(
      [this, name, rows, lost] {
        *lost = MakeRemoteFolder(link_, name) == FolderMade::PlaceUnknown;
        // The list shows what the phone holds now, also after a refusal.
        if (*lost || link_.state.AbortRequested || !link_.state.IsConnected) return;
        Pacing::Pause(link_.state.PhoneDelay);
        if (link_.state.AbortRequested) return;
        *rows = RefreshRemoteList(link_);
      },
      [this, name, rows, lost] {
        // The phone may be inside the new folder: its root is the one folder
        // the window can be sure to reach.
        if (*lost && link_.state.IsConnected && !closeDeferred_ && !closing_) {
          EnterRemoteFolder(QStringLiteral("/"));
          return;
        }
        if (!*rows) return;
        FillRemoteList(**rows);
        // The new folder is the one row selected, in view.
        for (int i = 0; i < LV->topLevelItemCount(); ++i) {
          QTreeWidgetItem* row = LV->topLevelItem(i);
          if (row->text(0).compare(name, Qt::CaseInsensitive) != 0) continue;
          LV->clearSelection();
          LV->setCurrentItem(row);
          row->setSelected(true);
          LV->scrollToItem(row);
          break;
        }
      });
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
