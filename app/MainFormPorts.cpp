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
#include <thread>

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
  alive_ = std::make_shared<std::atomic<TMainForm*>>(this);
  // Paired phones come from BlueZ; without a bus or BlueZ none come and the
  // box is the port list's alone.
  bluetoothWatcher_ = new BluetoothPhoneWatcher(bluetoothBus_, this);
  connect(bluetoothWatcher_, &BluetoothPhoneWatcher::PhonesChanged, this,
          [this](const QList<BluetoothPhone>& phones) {
            if (closing_ || closed_) return;
            bluetoothPhones_ = phones;
            FillPortBox();
          });
  bluetoothWatcher_->Start();
}

void TMainForm::StopPortWatcher() {
  telefilo::StopPortWatcher(portWatcher_);
  delete bluetoothWatcher_;
  bluetoothWatcher_ = nullptr;
  if (alive_) alive_->store(nullptr);
}

void TMainForm::_NotifyEvent(bool ok, const QString& list) {
  ttyPorts_.clear();
  if (!ok && bluetoothPhones_.isEmpty()) {
    // The box empties; the enabled states stay as they were.
    COM_Ports->clear();
    return;
  }
  for (QString line : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    if (line.isEmpty()) continue;
    // The port's device path follows the first "=".
    ttyPorts_.append(line.mid(line.indexOf(QLatin1Char('=')) + 1));
  }
  FillPortBox();
}

void TMainForm::FillPortBox() {
  // The port the user picked stays picked while it is listed. Each entry
  // carries its port name: a device path, or "bt:" and a phone's address.
  // Before any pick, the port of the last run is preferred.
  const QVariant pickedData = COM_Ports->currentData();
  QString picked = pickedData.isValid() ? pickedData.toString() : COM_Ports->currentText();
  if (picked.isEmpty()) picked = restoredPort_;
  COM_Ports->clear();
  for (const QString& port : ttyPorts_) COM_Ports->addItem(port, port);
  for (const BluetoothPhone& phone : bluetoothPhones_)
    COM_Ports->addItem(BluetoothEntryText(phone), BluetoothPortName(phone.address));
  const int count = COM_Ports->count();
  const int kept = picked.isEmpty() ? -1 : COM_Ports->findData(picked);
  COM_Ports->setCurrentIndex(count == 0 ? -1 : std::max(kept, 0));
  // While a phone is being connected the box waits for the outcome.
  const bool offered = count > 0 && !openingBluetooth_;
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

  // SDP and the connection take seconds with a phone out of reach: they run
  // on a thread of their own, and the outcome comes back as a queued call.
  std::thread([connector = bluetoothConnector_, target = *target, alive = alive_] {
    BluetoothConnection connection;
    try {
      connection = connector(target);
    } catch (const std::exception& error) {
      connection.error = QString::fromUtf8(error.what());
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
      if (connection.fd >= 0) ::close(connection.fd);
      return;
    }
    QMetaObject::invokeMethod(
        app,
        [alive, address = target.address, connection] {
          TMainForm* form = alive ? alive->load() : nullptr;
          if (form == nullptr) {
            if (connection.fd >= 0) ::close(connection.fd);
            return;
          }
          form->BluetoothPortOpened(address, connection);
        },
        Qt::QueuedConnection);
  }).detach();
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
    ShowCommandMessage(QString::fromUtf8(error.what()));
    return;
  }
  link_.speaksObex = connection.SpeaksObex();
  btn_OBEX_Connect->setEnabled(true);
  SetPortBoxEnabled(false);
  btn_OpenPort->setEnabled(false);
  UpdateStatus();
}

}  // namespace telefilo
