// The port list: the watcher that keeps it current, the port box and
// "Open port".
#include <QAction>
#include <QComboBox>
#include <QStringList>
#include <algorithm>

#include "MainForm.h"

namespace telefilo {

void TMainForm::SetPortMapRoots(const PortMapRoots& roots) { portMapRoots_ = roots; }

void TMainForm::StartPortWatcher() {
  // Lists arrive as queued calls; none is shown once the window has begun
  // to close (the shutdown lets queued calls run before it stops the watcher).
  portWatcher_ =
      telefilo::StartPortWatcher(portMapRoots_, this, [this](bool ok, const QString& list) {
        if (closing_ || closed_) return;
        _NotifyEvent(ok, list);
      });
}

void TMainForm::StopPortWatcher() { telefilo::StopPortWatcher(portWatcher_); }

void TMainForm::_NotifyEvent(bool ok, const QString& list) {
  // The port the user picked stays picked while it is listed.
  // Before any pick, the port of the last run is preferred.
  const QString picked =
      COM_Ports->currentText().isEmpty() ? restoredPort_ : COM_Ports->currentText();
  COM_Ports->clear();
  if (!ok) return;
  QStringList ports;
  for (QString line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.isEmpty()) continue;
    // The port's device path follows the first "=".
    ports.append(line.mid(line.indexOf(QLatin1Char('=')) + 1));
  }
  COM_Ports->addItems(ports);
  const qsizetype kept = picked.isEmpty() ? -1 : ports.indexOf(picked);
  COM_Ports->setCurrentIndex(ports.isEmpty() ? -1 : static_cast<int>(std::max<qsizetype>(kept, 0)));
  SetPortBoxEnabled(!ports.isEmpty());
  btn_OpenPort->setEnabled(!ports.isEmpty());
}

void TMainForm::btn_OpenPortClick() {
  // The box lists device paths; the selected one becomes the port's identity.
  link_.port.SetPortNum(COM_Ports->currentText());
  link_.port.PortOpen();
  btn_OBEX_Connect->setEnabled(true);
  SetPortBoxEnabled(false);
  btn_OpenPort->setEnabled(false);
  UpdateStatus();
}

}  // namespace telefilo
