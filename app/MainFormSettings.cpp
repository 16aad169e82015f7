// SPDX-License-Identifier: GPL-3.0-or-later
// What the window remembers between runs: its geometry, the splitters, the
// lists' column widths, the last local folder and the last port.
#include <QComboBox>
#include <QHeaderView>
#include <QSettings>

#include "MainForm.h"
#include "PaneSplitter.h"
#include "ReportListView.h"

namespace telefilo {

namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kLeftSplitterKey = QStringLiteral("window/leftSplitter");
const QString kListSplitterKey = QStringLiteral("window/listSplitter");
const QString kLocalColumnsKey = QStringLiteral("window/localColumns");
const QString kPhoneColumnsKey = QStringLiteral("window/phoneColumns");
// The lists' widths the column widths were kept for.
const QString kLocalListWidthKey = QStringLiteral("window/localListWidth");
const QString kPhoneListWidthKey = QStringLiteral("window/phoneListWidth");
const QString kLocalFolderKey = QStringLiteral("local/folder");
const QString kPortKey = QStringLiteral("phone/port");

}  // namespace

void TMainForm::UseSettingsFile(const QString& path) {
  settingsPath_ = path;
  if (path.isEmpty()) return;
  const QSettings settings(path, QSettings::IniFormat);
  // Each part that cannot be read (a first run, an older file) keeps its
  // design value. The geometry is put back on a screen that is there.
  geometryRestored_ = restoreGeometry(settings.value(kGeometryKey).toByteArray());
  Splitter1->restoreState(settings.value(kLeftSplitterKey).toByteArray());
  Splitter2->restoreState(settings.value(kListSplitterKey).toByteArray());
  FilesView->RestoreColumns(settings.value(kLocalColumnsKey).toByteArray(),
                            settings.value(kLocalListWidthKey).toInt());
  LV->RestoreColumns(settings.value(kPhoneColumnsKey).toByteArray(),
                     settings.value(kPhoneListWidthKey).toInt());
  // Read off this thread once the roots are in; a folder of a mount that
  // went away must not hold up the start.
  restoredLocalFolder_ = settings.value(kLocalFolderKey).toString();
  // Kept as the box's key: a phone's channel, found anew each time, is not part of it.
  restoredPort_ = PortBoxKey(settings.value(kPortKey).toString());
}

void TMainForm::SaveSettings() {
  if (settingsPath_.isEmpty()) return;
  QSettings settings(settingsPath_, QSettings::IniFormat);
  settings.setValue(kGeometryKey, saveGeometry());
  settings.setValue(kLeftSplitterKey, Splitter1->saveState());
  settings.setValue(kListSplitterKey, Splitter2->saveState());
  settings.setValue(kLocalColumnsKey, FilesView->header()->saveState());
  settings.setValue(kPhoneColumnsKey, LV->header()->saveState());
  settings.setValue(kLocalListWidthKey, FilesView->ColumnsListWidth());
  settings.setValue(kPhoneListWidthKey, LV->ColumnsListWidth());
  // A run that never got to a folder or a port leaves the last one's.
  if (!CurrentLocalFolder().isEmpty()) settings.setValue(kLocalFolderKey, CurrentLocalFolder());
  const QString port = link_.port.PortNum();
  if (!port.isEmpty()) settings.setValue(kPortKey, port);
  settings.sync();
}

}  // namespace telefilo
