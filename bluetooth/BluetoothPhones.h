// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <atomic>
#include <optional>
#include <thread>

namespace telefilo {

// A phone BlueZ knows as paired that offers a service the program can use.
struct BluetoothPhone {
  QString address;  // "AA:BB:CC:DD:EE:FF", upper case
  QString alias;    // as shown: no control characters, at most 64 characters

  friend bool operator==(const BluetoothPhone&, const BluetoothPhone&) = default;
};

// The interfaces of BlueZ's objects with their properties, as
// GetManagedObjects gives them: object path, interface, properties.
using BluezObjects = QMap<QString, QMap<QString, QVariantMap>>;

// Whether the UUIDs of a device hold OBEX File Transfer (0x1106), Dial-up
// Networking (0x1103) or Serial Port (0x1101), in any form BlueZ writes them.
bool OffersPhoneService(const QStringList& uuids);

// Whether `text` is a Bluetooth address "AA:BB:CC:DD:EE:FF" (either case).
bool IsBluetoothAddress(const QString& text);

// The paired phones among BlueZ's objects: Device1 objects with Paired true,
// a valid Address and a usable service; one per address, ordered by alias
// (ignoring case), then by address.
QList<BluetoothPhone> PairedPhones(const BluezObjects& objects);

// The port box's text for a phone: "Bluetooth: Alias (AA:BB:CC:DD:EE:FF)".
QString BluetoothEntryText(const BluetoothPhone& phone);

// The port name of a phone, "bt:AA:BB:CC:DD:EE:FF", which the port layer
// keeps as the port's identity.
QString BluetoothPortName(const QString& address);

// A port name "bt:ADDRESS" or "bt:ADDRESS/CHANNEL" taken apart.
struct BluetoothTarget {
  QString address;
  int channel = 0;  // 0: found by SDP
};
bool IsBluetoothPortName(const QString& port);
std::optional<BluetoothTarget> ParseBluetoothPortName(const QString& port);

// The bus BlueZ is on: the system bus, or the bus at `address` when one is
// given (a private bus with a stand-in for BlueZ).
QDBusConnection BluezBus(const QString& address);

// BlueZ's paired phones, asked once and waited for at most `boundMs`
// (paced). None when there is no bus, no BlueZ or no answer in time.
QList<BluetoothPhone> ReadPairedPhones(const QString& busAddress, int boundMs);

// Keeps the list of paired phones current while the program runs. BlueZ's
// objects are read once without waiting; then the devices BlueZ announces
// (added, removed, a change of what the list shows) update the copy kept
// here, without reading everything again: BlueZ announces a device's signal
// strength several times a second while it searches. BlueZ leaving the bus
// empties the list; BlueZ coming back reads it again. Without a bus or BlueZ the list stays
// empty and nothing is reported. A bus that does not answer is given up on
// off this thread, after a bound. Lives on the thread that created it.
class BluetoothPhoneWatcher : public QObject {
  Q_OBJECT
 public:
  // `busAddress` empty: the system bus.
  explicit BluetoothPhoneWatcher(const QString& busAddress, QObject* parent = nullptr);
  ~BluetoothPhoneWatcher() override;

  // Makes sure the bus answers (on a thread of its own), then subscribes to
  // BlueZ's changes and asks for its objects.
  void Start();
  const QList<BluetoothPhone>& Phones() const { return phones_; }
  // How many answers of BlueZ have been taken in, for tests that wait for one.
  int Reads() const { return reads_; }

 signals:
  // The list changed; emitted only when it differs from the last one.
  void PhonesChanged(const QList<BluetoothPhone>& phones);

 private slots:
  void OnChanged();
  void OnInterfacesAdded(const QDBusMessage& message);
  void OnInterfacesRemoved(const QDBusMessage& message);
  void OnPropertiesChanged(const QDBusMessage& message);
  void OnBluezGone();
  void OnBusGone();

 private:
  // Connects to the bus once it answered; subscribes and asks.
  void Connect();
  void Fetch();
  void Publish(const QList<BluetoothPhone>& phones);
  // Whether the copy of BlueZ's objects is there to be updated; before the
  // first answer (or while one is awaited) a change reads everything again.
  bool CopyCurrent() const { return haveObjects_ && !fetching_; }

  QString busAddress_;  // empty: the system bus
  QString busName_;
  std::optional<QDBusConnection> bus_;
  // Whether the bus answers is asked here; the watcher's end stops it.
  std::thread probe_;
  std::atomic<bool> stopProbe_{false};
  bool fetching_ = false;
  bool again_ = false;  // a change came while a read was under way
  int reads_ = 0;
  bool haveObjects_ = false;
  BluezObjects objects_;  // BlueZ's devices as last told
  QList<BluetoothPhone> phones_;
};

}  // namespace telefilo
