#include "CliCommands.h"

#include "CliPorts.h"
#include "Link.h"
#include "Pacing.h"
#include "RemoteNavigation.h"
#include "Session.h"

namespace telefilo {

namespace {

const char kUsage[] =
    "Usage: telefilo-cli [--port DEVICE] list [FOLDER]\n"
    "       telefilo-cli ports\n"
    "\n"
    "Talks to a phone on its USB or Bluetooth modem port (for example /dev/ttyACM0).\n"
    "\n"
    "Commands:\n"
    "  list [FOLDER]   Connects, moves to FOLDER (a path such as Pictures/2005, walked\n"
    "                  from the phone's root; the phone's current folder when left out),\n"
    "                  prints one line per entry and disconnects. Each line holds the\n"
    "                  name, the size, the modified time and \"folder\" for folders,\n"
    "                  separated by tabs.\n"
    "  ports           Prints the USB and Bluetooth modem ports, one a line: the\n"
    "                  port's name in the port list, a tab and its device path.\n"
    "\n"
    "Options:\n"
    "  --port DEVICE   the phone's modem port (default: the first one ports lists)\n"
    "  --sys DIR       where the port list is read: DIR/class/tty (default /sys)\n"
    "  --dev DIR       where the ports' device nodes are (default /dev)\n"
    "  --help          shows this text\n"
    "\n"
    "Exit status: 0 success, 1 the phone refused or did not answer, 2 usage error,\n"
    "3 port error (also when no --port is given and no modem port is listed),\n"
    "4 the output could not be written.\n";

// Link messages go to standard error with the window's texts.
class CliUser : public LinkUser {
 public:
  explicit CliUser(QTextStream& err) : err_(err) {}
  void ShowLinkMessage(const QString& text) override {
    err_ << text << '\n';
    err_.flush();
  }
  void ProcessMessages() override {}
  void FileDataReceived(int, int) override {}

 private:
  QTextStream& err_;
};

int Usage(QTextStream& err, const QString& problem) {
  err << "telefilo-cli: " << problem << "\n\n" << kUsage;
  return kCliUsage;
}

int RunList(Link& link, const QString& folder, QTextStream& out) {
  if (ObexConnect(link) != ConnectOutcome::Connected) return kCliPhoneFailed;
  Pacing::Pause(link.state.PhoneDelay);

  bool ok = true;
  if (!folder.isEmpty()) ok = ChangeRemotePath(link, folder);
  if (ok) {
    Pacing::Pause(link.state.PhoneDelay);
    const QList<RemoteRow> rows = RefreshRemoteList(link, &ok);
    for (const RemoteRow& row : rows) {
      out << row.caption << '\t' << row.sizeText << '\t' << row.timeText << '\t'
          << (row.IsFolder() ? "folder" : "") << '\n';
    }
    out.flush();
  }
  ObexDisconnect(link);
  return ok ? kCliOk : kCliPhoneFailed;
}

}  // namespace

int RunCli(const QStringList& args, QTextStream& out, QTextStream& err) {
  QString port;
  PortMapRoots roots;
  QStringList positional;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (QString problem; TakePortMapOption(args, i, roots, problem)) {
      if (!problem.isEmpty()) return Usage(err, problem);
      continue;
    }
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      out << kUsage;
      return kCliOk;
    }
    if (arg == QLatin1String("--port")) {
      if (i + 1 >= args.size()) return Usage(err, QStringLiteral("--port needs a device."));
      port = args[++i];
    } else if (arg.startsWith(QLatin1String("--port="))) {
      port = arg.mid(7);
    } else if (arg.startsWith(QLatin1String("--"))) {
      return Usage(err, QStringLiteral("unknown option %1.").arg(arg));
    } else {
      positional.append(arg);
    }
  }
  if (positional.isEmpty()) return Usage(err, QStringLiteral("no command given."));
  const QString command = positional.takeFirst();
  if (command == QLatin1String("ports")) {
    if (!positional.isEmpty()) return Usage(err, QStringLiteral("ports takes no arguments."));
    return RunPorts(roots, out, err);
  }
  if (command != QLatin1String("list")) {
    return Usage(err, QStringLiteral("unknown command %1.").arg(command));
  }
  if (positional.size() > 1) return Usage(err, QStringLiteral("list takes at most one folder."));
  if (port.isEmpty()) port = FirstListedPort(roots, err);
  if (port.isEmpty()) return kCliPortError;

  CliUser user(err);
  Link link(user);
  link.state.ListingLines.emplace();
  try {
    link.port.SetPortNum(port);
    link.port.PortOpen();
    const int status = RunList(link, positional.value(0), out);
    link.port.PortClose();
    return status;
  } catch (const PortError& error) {
    err << "telefilo-cli: " << error.what() << '\n';
    return kCliPortError;
  }
}

}  // namespace telefilo
