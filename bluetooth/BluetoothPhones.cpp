// SPDX-License-Identifier: GPL-3.0-or-later
#include "BluetoothPhones.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QRegularExpression>
#include <algorithm>

#include "BusProbe.h"
#include "Pacing.h"

namespace telefilo {

namespace {

// BlueZ's bus name, the device interface whose properties make up the list, and the two standard
// D-Bus interfaces the watcher subscribes to and calls.
const QString kBluez = QStringLiteral("org.bluez");
const QString kDevice = QStringLiteral("org.bluez.Device1");
const QString kObjectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// ShownAlias reads at most four times this many characters before collapsing whitespace, so an
// alias padded with runs of spaces still keeps up to 64 visible characters after simplifying.
constexpr qsizetype kMaxAlias = 64;
// How long the window's reads of BlueZ may take before they count as lost.
constexpr int kReadBoundMs = 5000;

// The Bluetooth base UUID's tail; a 16-bit service number sits before it.
const QString kBaseTail = QStringLiteral("-0000-1000-8000-00805f9b34fb");

// Accepts the full 36-character base UUID ("0000xxxx-0000-1000-8000-00805f9b34fb"), the 8-digit
// form "0000xxxx" or the bare 4-digit number, each with an optional "0x" and in any case. For
// example, "0x00001106" loses its prefix, has 8 characters, becomes "1106" and matches. A
// 36-character UUID off the base is rejected, and text of any other length must equal the number
// exactly.
bool IsPhoneService(const QString& uuid) {
  QString text = uuid.trimmed().toLower();
  if (text.startsWith(QLatin1String("0x"))) text = text.mid(2);
  if (text.size() == 36) {
    if (!text.endsWith(kBaseTail) || !text.startsWith(QLatin1String("0000"))) return false;
    text = text.mid(4, 4);
  } else if (text.size() == 8) {
    if (!text.startsWith(QLatin1String("0000"))) return false;
    text = text.mid(4);
  }
  return text == QLatin1String("1106") || text == QLatin1String("1103") ||
         text == QLatin1String("1101");
}

// The alias as plain text on one line: control characters become spaces.
QString ShownAlias(const QString& alias, const QString& address) {
  QString shown;
  // Line and paragraph separators count as control here too, so the shown alias stays on one line.
  for (QChar c : alias.left(4 * kMaxAlias)) {
    const QChar::Category kind = c.category();
    const bool control = kind == QChar::Other_Control || kind == QChar::Separator_Line ||
                         kind == QChar::Separator_Paragraph;
    shown.append(control ? QChar(u' ') : c);
  }
  shown = shown.simplified().left(kMaxAlias);
  // An alias that is empty, or only spaces and control characters, shows the address instead.
  return shown.isEmpty() ? address : shown;
}

// The Device1 properties the list is made of; a change of any other (the
// signal strength, Connected, ...) leaves it as it is.
bool ShapesTheList(const QString& property) {
  static const QStringList kShaping = {QStringLiteral("Paired"), QStringLiteral("Alias"),
                                       QStringLiteral("Name"), QStringLiteral("Address"),
                                       QStringLiteral("UUIDs")};
  return kShaping.contains(property);
}

// An object's interfaces with their properties, a{sa{sv}}.
QMap<QString, QVariantMap> ReadInterfaces(const QDBusArgument& arg) {
  // Reads in place from `arg`, which the caller has positioned at the map. A repeated interface
  // name keeps its last properties, because QMap::insert replaces.
  QMap<QString, QVariantMap> interfaces;
  arg.beginMap();
  while (!arg.atEnd()) {
    QString name;
    QVariantMap properties;
    arg.beginMapEntry();
    arg >> name >> properties;
    arg.endMapEntry();
    interfaces.insert(name, properties);
  }
  arg.endMap();
  return interfaces;
}

// BlueZ's objects from a GetManagedObjects answer; none when the answer
// does not have the shape BlueZ gives it.
std::optional<BluezObjects> ReadObjects(const QDBusMessage& reply) {
  // An error reply, a wrong argument count or any other signature gives none, which every caller
  // treats as no phones.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return {};
  if (reply.signature() != QLatin1String("a{oa{sa{sv}}}")) return {};
  // The nested maps are streamed from this one argument: ReadInterfaces advances it between
  // beginMapEntry and endMapEntry, so the order of these reads matters.
  const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
  BluezObjects objects;
  arg.beginMap();
  while (!arg.atEnd()) {
    QDBusObjectPath path;
    arg.beginMapEntry();
    arg >> path;
    const QMap<QString, QVariantMap> interfaces = ReadInterfaces(arg);
    arg.endMapEntry();
    objects.insert(path.path(), interfaces);
  }
  arg.endMap();
  return objects;
}

QDBusMessage GetManagedObjects() {
  return QDBusMessage::createMethodCall(kBluez, QStringLiteral("/"), kObjectManager,
                                        QStringLiteral("GetManagedObjects"));
}

// Qt reuses an existing connection of the same name, so each private bus gets a fresh name. The
// atomic counter keeps names distinct across the probe and UI threads.
QString NextConnectionName() {
  static QAtomicInt counter;
  return QStringLiteral("telefilo-bluez-%1").arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

bool OffersPhoneService(const QStringList& uuids) {
  return std::any_of(uuids.begin(), uuids.end(), IsPhoneService);
}

bool IsBluetoothAddress(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}$"));
  return pattern.match(text).hasMatch();
}

// Each property must have exactly the expected type: Paired a bool that is true, Address a string
// matching the pattern, UUIDs a string list. Objects are visited in path order, because QMap sorts
// its keys, so among entries sharing an upper-cased address the first path wins.
QList<BluetoothPhone> PairedPhones(const BluezObjects& objects) {
  QList<BluetoothPhone> phones;
  for (auto object = objects.begin(); object != objects.end(); ++object) {
    const auto device = object->find(kDevice);
    if (device == object->end()) continue;
    const QVariantMap& properties = *device;
    const QVariant paired = properties.value(QStringLiteral("Paired"));
    if (paired.metaType().id() != QMetaType::Bool || !paired.toBool()) continue;
    const QVariant address = properties.value(QStringLiteral("Address"));
    if (address.metaType().id() != QMetaType::QString || !IsBluetoothAddress(address.toString()))
      continue;
    const QVariant uuids = properties.value(QStringLiteral("UUIDs"));
    if (uuids.metaType().id() != QMetaType::QStringList ||
        !OffersPhoneService(uuids.toStringList()))
      continue;
    const QString upper = address.toString().toUpper();
    if (std::any_of(phones.begin(), phones.end(),
                    [&](const BluetoothPhone& p) { return p.address == upper; }))
      continue;
    QVariant alias = properties.value(QStringLiteral("Alias"));
    // Name is used only when Alias is missing or not a string. With neither, the empty text makes
    // ShownAlias show the address.
    if (alias.metaType().id() != QMetaType::QString)
      alias = properties.value(QStringLiteral("Name"));
    const QString text = alias.metaType().id() == QMetaType::QString ? alias.toString() : QString();
    phones.append({upper, ShownAlias(text, upper)});
  }
  // Ties on case-insensitive alias fall back to the address text. For example, "pixel" and "Pixel"
  // compare equal, so the lower address comes first and the order never depends on object paths.
  std::sort(phones.begin(), phones.end(), [](const BluetoothPhone& a, const BluetoothPhone& b) {
    const int byAlias = QString::compare(a.alias, b.alias, Qt::CaseInsensitive);
    return byAlias != 0 ? byAlias < 0 : a.address < b.address;
  });
  return phones;
}

QString BluetoothEntryText(const BluetoothPhone& phone) {
  return QStringLiteral("Bluetooth: %1 (%2)").arg(phone.alias, phone.address);
}

QString BluetoothPortName(const QString& address) {
  // Upper-casing gives one port name per phone, whatever case BlueZ or the user wrote.
  return QStringLiteral("bt:") + address.toUpper();
}

bool IsBluetoothPortName(const QString& port) {
  return port.startsWith(QLatin1String("bt:"), Qt::CaseInsensitive);
}

// "bt:aa:bb:cc:dd:ee:ff/5" gives the address upper-cased with channel 5. Without a slash the
// channel stays 0. Channel text that is empty, longer than two characters or not a number gives
// none.
std::optional<BluetoothTarget> ParseBluetoothPortName(const QString& port) {
  if (!IsBluetoothPortName(port)) return {};
  const QString rest = port.mid(3);
  const qsizetype slash = rest.indexOf(QLatin1Char('/'));
  BluetoothTarget target{(slash < 0 ? rest : rest.left(slash)).toUpper(), 0};
  if (!IsBluetoothAddress(target.address)) return {};
  if (slash >= 0) {
    bool ok = false;
    const QString number = rest.mid(slash + 1);
    target.channel = number.size() <= 2 ? number.toInt(&ok) : 0;
    // RFCOMM has channels 1 to 30.
    if (!ok || target.channel < 1 || target.channel > 30) return {};
  }
  return target;
}

QDBusConnection BluezBus(const QString& address) {
  // An empty address gives the shared system bus connection. Any other address gives a new private
  // connection, which the caller must disconnect by name.
  if (address.isEmpty()) return QDBusConnection::systemBus();
  return QDBusConnection::connectToBus(address, NextConnectionName());
}

QList<BluetoothPhone> ReadPairedPhones(const QString& busAddress, int boundMs) {
  // The probe comes first, so a bus that accepts the connection but never answers cannot hold up
  // the blocking call below.
  if (!BusAnswers(busAddress, boundMs)) return {};
  QDBusConnection bus = BluezBus(busAddress);
  QList<BluetoothPhone> phones;
  if (bus.isConnected()) {
    // Clamped to at least 1 ms, so a paced bound of zero is never passed as the call's timeout.
    const int bound = static_cast<int>(std::max<qint64>(1, Pacing::Scaled(boundMs).count()));
    const QDBusMessage reply = bus.call(GetManagedObjects(), QDBus::Block, bound);
    if (const std::optional<BluezObjects> objects = ReadObjects(reply))
      phones = PairedPhones(*objects);
  }
  // Only private connections are disconnected; the system bus connection is shared with the rest
  // of the process.
  if (!busAddress.isEmpty()) QDBusConnection::disconnectFromBus(bus.name());
  return phones;
}

BluetoothPhoneWatcher::BluetoothPhoneWatcher(const QString& busAddress, QObject* parent)
    : QObject(parent), busAddress_(busAddress) {}

BluetoothPhoneWatcher::~BluetoothPhoneWatcher() {
  // The probe looks at the flag between short waits: this ends soon. A
  // queued answer goes with this object.
  stopProbe_ = true;
  // Joined before any member is destroyed, since the probe thread reads busAddress_ and stopProbe_
  // through `this`.
  if (probe_.joinable()) probe_.join();
  if (!busName_.isEmpty()) {
    // The connection object is released before the named connection is dropped.
    bus_.reset();
    QDBusConnection::disconnectFromBus(busName_);
  }
}

void BluetoothPhoneWatcher::Start() {
  // The thread stays joinable after it ends, so a second Start never probes again.
  if (probe_.joinable()) return;
  probe_ = std::thread([this] {
    if (!BusAnswers(busAddress_, kReadBoundMs, &stopProbe_)) return;
    // Queued back to the watcher's own thread, so the D-Bus connection and its signal hookups are
    // made where this object lives.
    QMetaObject::invokeMethod(this, &BluetoothPhoneWatcher::Connect, Qt::QueuedConnection);
  });
}

void BluetoothPhoneWatcher::Connect() {
  bus_ = BluezBus(busAddress_);
  // The name is kept only for a private bus, so the destructor never disconnects the shared system
  // bus.
  if (!busAddress_.isEmpty()) busName_ = bus_->name();
  if (!bus_->isConnected()) return;
  QDBusConnection& bus = *bus_;
  bus.connect(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesAdded"), this,
              SLOT(OnInterfacesAdded(QDBusMessage)));
  bus.connect(kBluez, QStringLiteral("/"), kObjectManager, QStringLiteral("InterfacesRemoved"),
              this, SLOT(OnInterfacesRemoved(QDBusMessage)));
  // Matches PropertiesChanged on any path, but only where the first argument is Device1. Other
  // interfaces' changes are filtered out by the bus.
  bus.connect(kBluez, QString(), kProperties, QStringLiteral("PropertiesChanged"), {kDevice},
              QString(), this, SLOT(OnPropertiesChanged(QDBusMessage)));
  // The bus connection itself dropping arrives as this local signal.
  bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
              QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
              SLOT(OnBusGone()));
  // When BlueZ leaves the bus the list empties; when it registers again a full read follows
  // through OnChanged.
  auto* services =
      new QDBusServiceWatcher(kBluez, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(services, &QDBusServiceWatcher::serviceUnregistered, this,
          &BluetoothPhoneWatcher::OnBluezGone);
  connect(services, &QDBusServiceWatcher::serviceRegistered, this,
          &BluetoothPhoneWatcher::OnChanged);
  Fetch();
}

void BluetoothPhoneWatcher::OnChanged() {
  // Coalesces changes: many changes during one read cause a single extra read, made by the
  // finished handler.
  if (fetching_) {
    again_ = true;
    return;
  }
  Fetch();
}

void BluetoothPhoneWatcher::OnInterfacesAdded(const QDBusMessage& message) {
  // Without a current copy, a full read replaces the patch. Objects without Device1 are ignored
  // because they cannot change the list.
  if (!CopyCurrent()) return OnChanged();
  const QVariantList args = message.arguments();
  if (message.signature() != QLatin1String("oa{sa{sv}}") || args.size() != 2) return;
  const QString path = args[0].value<QDBusObjectPath>().path();
  const QMap<QString, QVariantMap> interfaces = ReadInterfaces(args[1].value<QDBusArgument>());
  if (!interfaces.contains(kDevice)) return;
  for (auto interface = interfaces.begin(); interface != interfaces.end(); ++interface)
    objects_[path][interface.key()] = interface.value();
  Publish(PairedPhones(objects_));
}

void BluetoothPhoneWatcher::OnInterfacesRemoved(const QDBusMessage& message) {
  if (!CopyCurrent()) return OnChanged();
  const QVariantList args = message.arguments();
  if (message.signature() != QLatin1String("oas") || args.size() != 2) return;
  const QString path = args[0].value<QDBusObjectPath>().path();
  const auto object = objects_.find(path);
  if (object == objects_.end()) return;
  // Removes only the named interfaces; an object left with none is dropped. An unknown path is
  // ignored.
  for (const QString& interface : args[1].toStringList()) object->remove(interface);
  if (object->isEmpty()) objects_.erase(object);
  Publish(PairedPhones(objects_));
}

void BluetoothPhoneWatcher::OnPropertiesChanged(const QDBusMessage& message) {
  if (!CopyCurrent()) return OnChanged();
  const QVariantList args = message.arguments();
  if (message.signature() != QLatin1String("sa{sv}as") || args.size() != 3) return;
  if (args[0].toString() != kDevice) return;
  const QVariantMap changed = qdbus_cast<QVariantMap>(args[1]);
  const QStringList invalidated = args[2].toStringList();
  const auto shaping = [](const QStringList& names) {
    return std::any_of(names.begin(), names.end(), ShapesTheList);
  };
  // An invalidated property comes without its new value, so one that shapes the list forces a full
  // read. Changes like signal strength fall through to the early return below.
  if (shaping(invalidated)) {
    // The new value is not told: BlueZ is asked.
    Fetch();
    return;
  }
  if (!shaping(changed.keys())) return;
  // Only this device's entry can change.
  const auto object = objects_.find(message.path());
  if (object == objects_.end() || !object->contains(kDevice)) return;
  QVariantMap& properties = (*object)[kDevice];
  // Changed values overwrite the stored ones; other properties of the device are kept.
  for (auto property = changed.begin(); property != changed.end(); ++property)
    properties.insert(property.key(), property.value());
  Publish(PairedPhones(objects_));
}

void BluetoothPhoneWatcher::OnBluezGone() {
  objects_.clear();
  // Clearing this makes the next signal trigger a full read rather than patch an empty copy.
  haveObjects_ = false;
  Publish({});
}

void BluetoothPhoneWatcher::OnBusGone() {
  // Unlike OnBluezGone, this also drops a pending rerun, since Fetch returns at once on a lost
  // connection.
  again_ = false;
  objects_.clear();
  haveObjects_ = false;
  Publish({});
}

// Asynchronous, so the watcher's thread never waits. While fetching_ is set, CopyCurrent is false,
// so signals arriving during the read go through OnChanged and set again_.
void BluetoothPhoneWatcher::Fetch() {
  if (!bus_ || !bus_->isConnected()) return;
  fetching_ = true;
  // Changes seen before this point are covered by this read.
  again_ = false;
  const int bound = static_cast<int>(std::max<qint64>(1, Pacing::Scaled(kReadBoundMs).count()));
  auto* call = new QDBusPendingCallWatcher(bus_->asyncCall(GetManagedObjects(), bound), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    // Deleted later because this watcher is the sender of the finished signal being handled.
    done->deleteLater();
    fetching_ = false;
    ++reads_;
    const std::optional<BluezObjects> objects = ReadObjects(done->reply());
    // No BlueZ (or an answer of another shape): no phones.
    objects_ = objects.value_or(BluezObjects());
    haveObjects_ = objects.has_value();
    Publish(PairedPhones(objects_));
    if (again_) Fetch();
  });
}

void BluetoothPhoneWatcher::Publish(const QList<BluetoothPhone>& phones) {
  // Comparison is by address and alias in order, so an equal list emits nothing while a reordering
  // counts as a change.
  if (phones == phones_) return;
  phones_ = phones;
  emit PhonesChanged(phones_);
}

}  // namespace telefilo
