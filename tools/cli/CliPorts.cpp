#include "CliPorts.h"

#include <QDir>
#include <cstring>

#include "CliCommands.h"
#include "CliEscape.h"
#include "MotorolaPortsNotifier.h"
#include "PortMap.h"

namespace telefilo {

namespace {

// The port list text of the map, or nothing after saying why on `err`.
std::optional<QString> ReadPortList(const PortMapRoots& roots, QTextStream& err) {
  const PortMap map(roots);
  QString text;
  std::optional<QList<PortMapValue>> values;
  if (map.IsOpen()) values = map.Values();
  if (!values) {
    const int error = map.IsOpen() ? EIO : map.OpenError();
    err << "telefilo-cli: cannot read the port list from " << EscapeMessage(map.ClassFolder())
        << " (" << QString::fromLocal8Bit(std::strerror(error))
        << "). Name the phone's port with --port DEVICE.\n";
    return std::nullopt;
  }
  return ModemPortListText(*values);
}

}  // namespace

bool TakePortMapOption(const QStringList& args, qsizetype& i, PortMapRoots& roots,
                       QString& problem) {
  const QString& arg = args[i];
  for (const auto& [option, root] : {std::pair{QStringLiteral("--sys"), &roots.sys},
                                     std::pair{QStringLiteral("--dev"), &roots.dev}}) {
    if (arg == option) {
      if (i + 1 >= args.size()) {
        problem = QStringLiteral("%1 needs a folder.").arg(option);
      } else {
        *root = args[++i];
      }
      return true;
    }
    if (arg.startsWith(option + QLatin1Char('='))) {
      *root = arg.mid(option.size() + 1);
      return true;
    }
  }
  return false;
}

int RunPorts(const PortMapRoots& roots, QTextStream& out, QTextStream& err) {
  const std::optional<QString> list = ReadPortList(roots, err);
  if (!list) return kCliPortError;
  for (const ModemPort& port : ParsePortList(*list))
    out << port.name << '\t' << EscapeListField(port.device) << '\n';
  out.flush();
  return kCliOk;
}

QString FirstListedPort(const PortMapRoots& roots, QTextStream& err) {
  const std::optional<QString> list = ReadPortList(roots, err);
  if (!list) return QString();
  const QList<ModemPort> ports = ParsePortList(*list);
  if (ports.isEmpty()) {
    err << "telefilo-cli: no USB or Bluetooth modem port found in "
        << EscapeMessage(QDir::cleanPath(roots.sys + QStringLiteral("/class/tty")))
        << ". Plug the phone in (or pair it), or name its port with --port DEVICE.\n";
    return QString();
  }
  err << "telefilo-cli: using " << EscapeMessage(ports.first().device)
      << ", the first modem port listed.\n";
  err.flush();
  return ports.first().device;
}

}  // namespace telefilo
