// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliPorts.h"

#include <QDir>
#include <cstring>

#include "BluetoothPhones.h"
#include "CliCommands.h"
#include "CliEscape.h"
#include "MotorolaPortsNotifier.h"
#include "PortMap.h"

namespace telefilo {

namespace {

// The port list text of the map, or nothing after saying why on `err`.
std::optional<QString> ReadPortList(const PortMapRoots& roots, QTextStream& err) {
  // Say why on err and give nothing back, both when the map does not open and when its values
  // cannot be read.
  const PortMap map(roots);
  QString text;
  std::optional<QList<PortMapValue>> values;
  if (map.IsOpen()) values = map.Values();
  if (!values) {
    // An open map whose values fail has no error number of its own, so EIO is reported.
    const int error = map.IsOpen() ? EIO : map.OpenError();
    err << "telefilo-cli: cannot read the port list from " << EscapeMessage(map.ClassFolder())
        << " (" << QString::fromLocal8Bit(std::strerror(error))
        << "). Name the phone's port with --port DEVICE.\n";
    return std::nullopt;
  }
  return ModemPortListText(*values);
}

// The port list's value name in words.
QString PortKind(const QString& name) {
  // Case-insensitive substring tests; BTHMODEM is tried first, so a name with both counts as
  // Bluetooth, and one with neither is a plain "modem".
  const QString upper = name.toUpper();
  if (upper.contains(QLatin1String("BTHMODEM"))) return QStringLiteral("Bluetooth modem");
  if (upper.contains(QLatin1String("USBSER"))) return QStringLiteral("USB modem");
  return QStringLiteral("modem");
}

// How long `ports` waits for BlueZ's answer.
constexpr int kBluezAnswerMs = 3000;

void SayNoneFound(const PortMapRoots& roots, QTextStream& err) {
  err << "telefilo-cli: no USB or Bluetooth modem port found in "
      << EscapeMessage(QDir::cleanPath(roots.sys + QStringLiteral("/class/tty")))
      << " and no paired Bluetooth phone. Plug the phone in (or pair it), or name its port "
         "with --port DEVICE.\n";
  err.flush();
}

}  // namespace

int RunPorts(const PortMapRoots& roots, QTextStream& out, QTextStream& err) {
  const std::optional<QString> list = ReadPortList(roots, err);
  // A port list that cannot be read ends with 3 before BlueZ is asked, so no phone is listed then.
  if (!list) return kCliPortError;
  const QList<ModemPort> ports = ParsePortList(*list);
  // Without a bus or BlueZ there are none, and nothing else changes.
  const QList<BluetoothPhone> phones = ReadPairedPhones(QString(), kBluezAnswerMs);
  // Nothing on standard output keeps a script's loop over the lines empty.
  if (ports.isEmpty() && phones.isEmpty()) SayNoneFound(roots, err);
  // Modem ports first, then phones; each device and phone field is escaped, as both come from
  // outside the program.
  for (const ModemPort& port : ports)
    out << EscapeListField(port.device) << '\t' << PortKind(port.name) << '\n';
  for (const BluetoothPhone& phone : phones) {
    out << EscapeListField(BluetoothPortName(phone.address)) << '\t'
        << EscapeListField(BluetoothEntryText(phone)) << '\n';
  }
  out.flush();
  return kCliOk;
}

// Modem ports win over phones: BlueZ is asked only when the port list is empty. The choice is said
// on err so that output stays free of it.
QString FirstListedPort(const PortMapRoots& roots, QTextStream& err) {
  const std::optional<QString> list = ReadPortList(roots, err);
  if (!list) return QString();
  const QList<ModemPort> ports = ParsePortList(*list);
  if (!ports.isEmpty()) {
    err << "telefilo-cli: using " << EscapeMessage(ports.first().device)
        << ", the first modem port listed.\n";
    err.flush();
    return ports.first().device;
  }
  const QList<BluetoothPhone> phones = ReadPairedPhones(QString(), kBluezAnswerMs);
  if (phones.isEmpty()) {
    SayNoneFound(roots, err);
    return QString();
  }
  err << "telefilo-cli: using " << EscapeMessage(BluetoothEntryText(phones.first()))
      << ", the first paired phone listed.\n";
  err.flush();
  // bt:ADDRESS carries no channel, so OpenPort finds the channel by SDP.
  return BluetoothPortName(phones.first().address);
}

}  // namespace telefilo
