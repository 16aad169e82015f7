#include "CliCommands.h"

#include <QCommandLineParser>

#include "CliContext.h"
#include "CliEscape.h"
#include "CliPorts.h"
#include "CliStopSignals.h"
#include "Pacing.h"
#include "RemoteNavigation.h"
#include "Session.h"

namespace telefilo {

namespace {

const char kUsage[] =
    "Usage: telefilo-cli [--port DEVICE] list [FOLDER]\n"
    "       telefilo-cli [--port DEVICE] get [--folder F] [--to DIR] NAME...\n"
    "       telefilo-cli [--port DEVICE] put [--folder F] [--truncate-long-names] FILE...\n"
    "       telefilo-cli [--port DEVICE] rm [--folder F] NAME...\n"
    "       telefilo-cli ports\n"
    "\n"
    "Talks to a phone on its USB or Bluetooth modem port (for example /dev/ttyACM0).\n"
    "Each command makes one connection for all its names and disconnects at the end.\n"
    "\n"
    "Commands:\n"
    "  list [FOLDER]   Moves to FOLDER (a path such as Pictures/2005, walked from the\n"
    "                  phone's root; the phone's current folder when left out), prints\n"
    "                  one line per entry: the name, the size, the modified time and\n"
    "                  \"folder\" for folders, separated by tabs; a backslash, TAB,\n"
    "                  CR or LF in a field is written \\\\, \\t, \\r or \\n, any other\n"
    "                  control character as \\xHH (its code in hex); messages\n"
    "                  write names the same way.\n"
    "  get NAME...     Downloads the named files of the phone's folder into DIR (the\n"
    "                  current folder when --to is left out). A file that fails or is\n"
    "                  stopped leaves a local file of that name exactly as it was, and\n"
    "                  nothing under the name when there was none (\"Nothing was saved\n"
    "                  as ...\").\n"
    "  put FILE...     Uploads local files into the phone's folder. A name over 36\n"
    "                  characters is skipped unless --truncate-long-names is given,\n"
    "                  which sends it shortened to 36, its extension kept.\n"
    "  rm NAME...      Deletes the named files of the phone's folder, the last name\n"
    "                  first; stops at the first the phone refuses. No question: the\n"
    "                  command line is the confirmation.\n"
    "  ports           Prints the USB and Bluetooth modem ports, one a line: the\n"
    "                  port's name in the port list, a tab and its device path.\n"
    "\n"
    "Options:\n"
    "  --port DEVICE   the phone's modem port (default: the first one ports lists)\n"
    "  --folder F      the phone's folder to work in, walked from its root\n"
    "  --to DIR        where get puts the files\n"
    "  --sys DIR       where the port list is read: DIR/class/tty (default /sys)\n"
    "  --dev DIR       where the ports' device nodes are (default /dev)\n"
    "  --help          shows this text\n"
    "\n"
    "Exit status: 0 success (every name), 1 the phone refused or did not answer, or a\n"
    "file failed, 2 usage error, 3 port error (also when no --port is given and no\n"
    "modem port is listed, or the phone went away), 4 the output could not be\n"
    "written, 130 or 143 stopped by SIGINT (Ctrl-C) or SIGTERM.\n";

// --sys DIR and --dev DIR: where the port list is read.
struct PortMapOptions {
  QCommandLineOption sys{QStringLiteral("sys"), QStringLiteral("sysfs root"),
                         QStringLiteral("DIR")};
  QCommandLineOption dev{QStringLiteral("dev"), QStringLiteral("device folder"),
                         QStringLiteral("DIR")};

  void AddTo(QCommandLineParser& parser) const {
    parser.addOption(sys);
    parser.addOption(dev);
  }
  void Read(const QCommandLineParser& parser, PortMapRoots& roots) const {
    if (parser.isSet(sys)) roots.sys = parser.value(sys);
    if (parser.isSet(dev)) roots.dev = parser.value(dev);
  }
};

int RunPortsCommand(const CliContext& context, const QStringList& args) {
  QCommandLineParser parser;
  const PortMapOptions options;
  options.AddTo(parser);
  int status = kCliOk;
  if (!context.Parse(parser, QStringLiteral("ports"), args, status)) return status;
  if (!parser.positionalArguments().isEmpty())
    return context.Usage(QStringLiteral("ports takes no arguments."));
  PortMapRoots roots = context.roots;
  options.Read(parser, roots);
  return RunPorts(roots, context.out, context.err);
}

struct Command {
  const char* name;
  int (*run)(const CliContext&, const QStringList&);
};

// The commands by name; a new command adds a line here.
const Command kCommands[] = {
    {"list", RunList}, {"get", RunGet}, {"put", RunPut}, {"rm", RunRm}, {"ports", RunPortsCommand},
};

}  // namespace

int CliContext::Usage(const QString& problem) const {
  err << "telefilo-cli: " << EscapeMessage(problem) << "\n\n" << kUsage;
  err.flush();
  return kCliUsage;
}

bool CliContext::Parse(QCommandLineParser& parser, const QString& command, const QStringList& args,
                       int& status) const {
  const QCommandLineOption help(QStringList{"h", "help"});
  parser.addOption(help);
  if (!parser.parse(QStringList{QStringLiteral("telefilo-cli ") + command} + args)) {
    status = Usage(QStringLiteral("%1: %2").arg(command, parser.errorText()));
    return false;
  }
  if (parser.isSet(help)) {
    out << kUsage;
    status = kCliOk;
    return false;
  }
  return true;
}

int CliContext::WithPhone(CliUser& user, const std::function<int(Link&)>& work) const {
  const QString device = port.isEmpty() ? FirstListedPort(roots, err) : port;
  if (device.isEmpty()) return kCliPortError;
  Link link(user);
  user.SetLinkState(&link.state);
  link.state.ListingLines.emplace();
  try {
    link.port.SetPortNum(device);
    link.port.PortOpen();
    int status = kCliPhoneFailed;
    if (ObexConnect(link) == ConnectOutcome::Connected) {
      // From here a stop signal is the command's Cancel; during the AT
      // dialogue it waits, so the phone is not left in OBEX mode.
      ArmStopSignals(true);
      Pacing::Pause(link.state.PhoneDelay);
      if (!StopRequested()) status = work(link);
      // A session the link had to end says so once.
      if (const QString lost = link.TakeSessionLost(); !lost.isEmpty()) {
        user.ShowLinkMessage(lost);
        status = kCliPhoneFailed;
      }
      // The DISCONNECT runs with its normal bounds, also after a stop.
      ArmStopSignals(false);
      link.state.AbortRequested = false;
      // A cancelled transfer has disconnected already.
      if (link.state.IsConnected) ObexDisconnect(link);
    }
    link.port.PortClose();
    if (StopSignal() != 0) {
      err << "telefilo-cli: stopped.\n";
      err.flush();
    }
    return StatusAfterStop(status);
  } catch (const PortError& error) {
    err << "telefilo-cli: " << EscapeMessage(QString::fromUtf8(error.what())) << '\n';
    err.flush();
    return kCliPortError;
  }
}

int RunList(const CliContext& context, const QStringList& args) {
  QCommandLineParser parser;
  parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("the folder to list"));
  int status = kCliOk;
  if (!context.Parse(parser, QStringLiteral("list"), args, status)) return status;
  const QStringList positional = parser.positionalArguments();
  if (positional.size() > 1) return context.Usage(QStringLiteral("list takes at most one folder."));
  const QString folder = positional.value(0);

  CliUser user(context.err, false);
  return context.WithPhone(user, [&](Link& link) -> int {
    bool ok = true;
    if (!folder.isEmpty()) {
      ok = ChangeRemotePath(link, folder);
      if (!ok) return kCliPhoneFailed;
      // The phone's pause after a folder change, as the window keeps it.
      Pacing::Pause(link.state.PhoneDelay);
    }
    if (StopRequested()) return kCliPhoneFailed;
    const QList<RemoteRow> rows = RefreshRemoteList(link, &ok);
    for (const RemoteRow& row : rows) {
      context.out << EscapeListField(row.caption) << '\t' << EscapeListField(row.sizeText) << '\t'
                  << EscapeListField(row.timeText) << '\t' << (row.IsFolder() ? "folder" : "")
                  << '\n';
    }
    context.out.flush();
    return ok ? kCliOk : kCliPhoneFailed;
  });
}

int RunCli(const QStringList& args, QTextStream& out, QTextStream& err, bool progressLine) {
  CliContext context{out, err, QString(), PortMapRoots(), progressLine};
  QCommandLineParser parser;
  const PortMapOptions portMap;
  portMap.AddTo(parser);
  const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("the phone's modem port"),
                                QStringLiteral("DEVICE"));
  const QCommandLineOption help(QStringList{"h", "help"});
  parser.addOption(port);
  parser.addOption(help);
  parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("what to do"));
  // Everything from the command on is the command's own.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  if (!parser.parse(QStringList{QStringLiteral("telefilo-cli")} + args)) {
    return context.Usage(parser.errorText());
  }
  if (parser.isSet(help)) {
    out << kUsage;
    return kCliOk;
  }
  context.port = parser.value(port);
  portMap.Read(parser, context.roots);
  QStringList rest = parser.positionalArguments();
  if (rest.isEmpty()) return context.Usage(QStringLiteral("no command given."));
  const QString name = rest.takeFirst();
  for (const Command& command : kCommands) {
    if (name == QLatin1String(command.name)) return command.run(context, rest);
  }
  return context.Usage(QStringLiteral("unknown command %1.").arg(name));
}

}  // namespace telefilo
