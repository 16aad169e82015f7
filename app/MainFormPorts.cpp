// SPDX-License-Identifier: GPL-3.0-or-later
// The port list: the watcher that keeps it current, BlueZ's paired phones
// beside it, the port box and "Open port".
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMetaObject>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

#include "MainForm.h"

namespace telefilo {

void TMainForm::SetPortMapRoots(const PortMapRoots& roots) { portMapRoots_ = roots; }

void TMainForm::StartPortWatcher() {
  // Lists arrive as queued calls; none is shown once the window has begun
  // to close (the shutdown lets queued calls run before it stops the watcher).
  portWatcher_ = telefilo::StartPortWatcher(portMapRoots_, this,
                                            [this](bool ok, const QList<ModemPort>& ports) {
                                              if (closing_ || closed_) return;
                                              _NotifyEvent(ok, ports);
                                            });
  // A port the user picks replaces the wish of the last run.
  connect(COM_Ports, &QComboBox::activated, this, [this] { restoredPort_.clear(); });
  // Paired phones come from BlueZ; without a bus or BlueZ none come and the
  // box is the port list's alone.
  bluetoothWatcher_ = new BluetoothPhoneWatcher(bluetoothBus_, this);
  connect(bluetoothWatcher_, &BluetoothPhoneWatcher::PhonesChanged, this,
          [this](const QList<BluetoothPhone>& phones) {
            if (closing_ || closed_) return;
            bluetoothPhones_ = phones;
            FillPortBox(false);
          });
  bluetoothWatcher_->Start();
}

void TMainForm::StopPortWatcher() {
  telefilo::StopPortWatcher(portWatcher_);
  delete bluetoothWatcher_;
  bluetoothWatcher_ = nullptr;
  EndBluetoothOpener();
}

void TMainForm::EndBluetoothOpener() {
  // The connect looks at the flag between its short waits: this ends soon.
  stopOpening_ = true;
  if (bluetoothOpener_.joinable()) bluetoothOpener_.join();
}

void TMainForm::_NotifyEvent(bool ok, const QList<ModemPort>& ports) {
  ttyPorts_.clear();
  if (!ok && bluetoothPhones_.isEmpty()) {
    // The box empties; the enabled states stay as they were.
    COM_Ports->clear();
    return;
  }
  for (const ModemPort& port : ports) {
    if (!port.device.isEmpty()) ttyPorts_.append(port.device);
  }
  FillPortBox(true);
}

QString TMainForm::PortBoxKey(const QString& port) {
  const std::optional<BluetoothTarget> target = ParseBluetoothPortName(port);
  return target ? BluetoothPortName(target->address) : port;
}

void TMainForm::FillPortBox(bool portListArrived) {
  // Each entry carries its port name: a device path, or "bt:" and a phone's
  // address. The open port stays shown; else the pick stays while it is
  // listed. The port of the last run is picked whenever it comes, until the
  // user picks another: a phone may come from BlueZ after the ports.
  const QVariant pickedData = COM_Ports->currentData();
  QString picked = pickedData.isValid() ? pickedData.toString() : COM_Ports->currentText();
  const bool portInUse = link_.port.IsOpen() || openingBluetooth_;
  if (portInUse) picked = PortBoxKey(link_.port.PortNum());
  COM_Ports->clear();
  for (const QString& port : ttyPorts_) COM_Ports->addItem(port, port);
  for (const BluetoothPhone& phone : bluetoothPhones_)
    COM_Ports->addItem(BluetoothEntryText(phone), BluetoothPortName(phone.address));
  const int count = COM_Ports->count();
  int kept = picked.isEmpty() ? -1 : COM_Ports->findData(picked);
  if (!portInUse && !restoredPort_.isEmpty()) {
    if (const int wished = COM_Ports->findData(restoredPort_); wished >= 0) {
      kept = wished;
      restoredPort_.clear();
    }
  }
  COM_Ports->setCurrentIndex(count == 0 ? -1 : std::max(kept, 0));
  // The port list's hand-over offers the box again even with a port open
  // (opening another then says why not). A change of BlueZ's phones, which
  // come and go and change names on their own, leaves an open port's
  // commands as they are; a phone being connected keeps them too.
  if (openingBluetooth_ || (portInUse && !portListArrived)) return;
  const bool offered = count > 0;
  SetPortBoxEnabled(offered);
  btn_OpenPort->setEnabled(offered);
}

void TMainForm::btn_OpenPortClick() {
  // The box lists device paths and phones; the selected one becomes the
  // port's identity.
  const QVariant data = COM_Ports->currentData();
  const QString port = data.isValid() ? data.toString() : COM_Ports->currentText();
  if (IsBluetoothPortName(port)) {
    OpenBluetoothPort(port);
    return;
  }
  link_.port.SetPortNum(port);
  link_.port.PortOpen();
  // Only an open that worked replaces the port of the last run as the pick;
  // a failed one changes nothing.
  restoredPort_.clear();
  link_.speaksObex = false;
  btn_OBEX_Connect->setEnabled(true);
  SetPortBoxEnabled(false);
  btn_OpenPort->setEnabled(false);
  UpdateStatus();
}

void TMainForm::OpenBluetoothPort(const QString& port) {
  if (openingBluetooth_) return;
  const std::optional<BluetoothTarget> target = ParseBluetoothPortName(port);
  if (!target) {
    throw PortError(QStringLiteral("%1 names no Bluetooth phone.").arg(port).toStdString());
  }
  // Refused while another port is open, as for a device path.
  link_.port.SetPortNum(port);
  openingBluetooth_ = true;
  SetPortBoxEnabled(false);
  btn_OpenPort->setEnabled(false);
  UpdateStatus();

  // SDP and the connection take seconds with a phone out of reach: they run
  // on a thread the window waits for when it closes (asked to stop first),
  // and the outcome comes back as a queued call. A connection that nobody
  // takes (the window went before the call ran) is closed with the call.
  EndBluetoothOpener();
  stopOpening_ = false;
  bluetoothOpener_ = std::thread([this, connector = bluetoothConnector_, target = *target] {
    BluetoothConnection connection;
    try {
      connection = connector(target, stopOpening_);
    } catch (const std::exception& error) {
      connection.error = QString::fromUtf8(error.what());
    }
    auto owned = std::shared_ptr<int>(new int(connection.fd), [](int* fd) {
      if (*fd >= 0) ::close(*fd);
      delete fd;
    });
    connection.fd = -1;
    QMetaObject::invokeMethod(
        this,
        [this, address = target.address, connection, owned]() mutable {
          connection.fd = std::exchange(*owned, -1);
          BluetoothPortOpened(address, connection);
        },
        Qt::QueuedConnection);
  });
}

void TMainForm::BluetoothPortOpened(const QString& address, const BluetoothConnection& connection) {
  openingBluetooth_ = false;
  const auto offerAgain = [this] {
    const bool offered = COM_Ports->count() > 0;
    SetPortBoxEnabled(offered);
    btn_OpenPort->setEnabled(offered);
  };
  if (closing_ || closed_) {
    if (connection.fd >= 0) ::close(connection.fd);
    return;
  }
  if (connection.fd < 0) {
    offerAgain();
    UpdateStatus();
    ShowCommandMessage(connection.error);
    return;
  }
  try {
    try {
      link_.port.SetPortNum(connection.PortName(address));
    } catch (const PortError&) {
      ::close(connection.fd);
      throw;
    }
    link_.port.AdoptDescriptor(connection.fd);  // closes it when it cannot take it
  } catch (const PortError& error) {
    offerAgain();
    UpdateStatus();
    ShowCommandMessage(QString::fromUtf8(error.what()));
    return;
  }
  restoredPort_.clear();
  link_.speaksObex = connection.SpeaksObex();
  btn_OBEX_Connect->setEnabled(true);
  SetPortBoxEnabled(false);
  btn_OpenPort->setEnabled(false);
  UpdateStatus();
}

}  // namespace telefilo
