// SPDX-License-Identifier: GPL-3.0-or-later
// The lists' keys: what a file manager's user reaches for. Each runs the
// command of its list as the button or the double-click does, in the same
// states; the command's hint names the key.
#include <QAction>
#include <QKeySequence>
#include <QShortcut>

#include "MainForm.h"
#include "PlainText.h"
#include "ReportListView.h"

namespace telefilo {

namespace {

// `keys` run `run` while `list` has the focus.
void OnKeys(QWidget* list, const QList<QKeySequence>& keys, QObject* context,
            const std::function<void()>& run) {
  for (const QKeySequence& key : keys) {
    auto* shortcut = new QShortcut(key, list);
    shortcut->setContext(Qt::WidgetShortcut);
    QObject::connect(shortcut, &QShortcut::activated, context, run);
  }
}

void NameKey(QAction* action, const QString& key) {
  action->setToolTip(PlainToolTip(QStringLiteral("%1 (%2)").arg(action->text(), key)));
}

}  // namespace

void TMainForm::BuildKeys() {
  const QList<QKeySequence> enter = {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)};
  // The phone list: Enter opens the selected folder, Backspace goes up.
  OnKeys(LV, enter, this, [this] { RunPhoneCommand(&TMainForm::LVDblClick); });
  OnKeys(LV, {QKeySequence(Qt::Key_Backspace)}, this, [this] { btn_GotoParent->trigger(); });
  OnKeys(LV, {QKeySequence(Qt::Key_F5)}, this, [this] { btn_Refresh->trigger(); });
  OnKeys(LV, {QKeySequence(Qt::Key_Delete)}, this, [this] { btn_DeleteFile->trigger(); });
  OnKeys(LV, {QKeySequence(Qt::Key_F7)}, this, [this] { btn_NewFolder->trigger(); });
  // The local list: Enter opens the file, F2 renames it.
  OnKeys(FilesView, enter, this, [this] { btn_OpenFile->trigger(); });
  OnKeys(FilesView, {QKeySequence(Qt::Key_F2)}, this, [this] { btn_RenameFile->trigger(); });
  OnKeys(FilesView, {QKeySequence(Qt::Key_F5)}, this, [this] { btn_RefreshLocal->trigger(); });
  NameKey(btn_GotoParent, QStringLiteral("Backspace"));
  NameKey(btn_Refresh, QStringLiteral("F5"));
  NameKey(btn_DeleteFile, QStringLiteral("Del"));
  NameKey(btn_NewFolder, QStringLiteral("F7"));
  NameKey(btn_OpenFile, QStringLiteral("Enter"));
  NameKey(btn_RefreshLocal, QStringLiteral("F5"));
  NameKey(btn_RenameFile, QStringLiteral("F2"));
}

}  // namespace telefilo
