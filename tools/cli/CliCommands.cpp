// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliCommands.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <algorithm>

#include "BluetoothLink.h"
#include "CliContext.h"
#include "CliEscape.h"
#include "CliPorts.h"
#include "CliStopSignals.h"
#include "Pacing.h"
#include "RemoteNavigation.h"
#include "Session.h"

namespace telefilo {

namespace {

// Printed as it stands by --help; nothing here is parsed, so a change to kCommands, the options in
// RunCli or CliStatus needs its words changed here by hand. Usage errors only point to it.
const char kUsage[] =
    "Usage: telefilo-cli [--port DEVICE] list [FOLDER]\n"
    "       telefilo-cli [--port DEVICE] get [--folder F] [--to DIR] [-r]\n"
    "                    [--overwrite] [--] NAME...\n"
    "       telefilo-cli [--port DEVICE] put [--folder F] [--truncate-long-names]\n"
    "                    [--overwrite] [-r [--all-files]] [--] FILE...\n"
    "       telefilo-cli [--port DEVICE] rm [--folder F] [--] NAME...\n"
    "       telefilo-cli [--port DEVICE] mkdir [--folder F] [--] NAME\n"
    "       telefilo-cli ports\n"
    "       telefilo-cli --help | --version\n"
    "\n"
    "Talks to a phone on its USB or Bluetooth modem port (for example /dev/ttyACM0),\n"
    "or to a paired Bluetooth phone directly (bt:AA:BB:CC:DD:EE:FF).\n"
    "Each command makes one connection for all its names and disconnects at the end.\n"
    "Options may come before or after the command and its names. After \"--\" every\n"
    "word is a name, also one that starts with \"-\": get -- -1.jpg\n"
    "\n"
    "Commands:\n"
    "  list [FOLDER]   Moves to FOLDER (a path such as Pictures/2005, walked from the\n"
    "                  phone's root; the phone's current folder when left out), prints\n"
    "                  one line per entry: the name, the size, the modified time and\n"
    "                  \"folder\" for folders, separated by tabs; a backslash, TAB,\n"
    "                  CR or LF in a field is written \\\\, \\t, \\r or \\n, any other\n"
    "                  control character as \\xHH (its code in hex), the bidi\n"
    "                  controls U+202A-U+202E, U+2066-U+2069 and the separators\n"
    "                  U+2028, U+2029 as \\u{XXXX}; messages write names the\n"
    "                  same way.\n"
    "  get NAME...     Downloads the named files of the phone's folder into DIR (the\n"
    "                  current folder when --to is left out). A file that fails or is\n"
    "                  stopped leaves a local file of that name exactly as it was, and\n"
    "                  nothing under the name when there was none (\"Nothing was saved\n"
    "                  as ...\"). A NAME is the file's name alone; its folder goes to\n"
    "                  --folder: get --folder Pictures x.jpg\n"
    "                  A local file of the same name is kept and the name reported\n"
    "                  as skipped, unless --overwrite is given. A named folder is\n"
    "                  refused unless -r is given, which downloads it whole into a\n"
    "                  local folder of its name, with its sub-folders.\n"
    "  put FILE...     Uploads local files into the phone's folder. A name over 36\n"
    "                  characters is skipped unless --truncate-long-names is given,\n"
    "                  which sends it shortened to 36, its extension kept. A file\n"
    "                  the phone's folder already holds is skipped and reported,\n"
    "                  unless --overwrite is given. A local folder is refused unless\n"
    "                  -r is given, which makes it on the phone with its sub-folders\n"
    "                  and sends its media files (every plain file with --all-files).\n"
    "  rm NAME...      Deletes the named files of the phone's folder, the last name\n"
    "                  first; stops at the first the phone refuses. No question: the\n"
    "                  command line is the confirmation.\n"
    "  mkdir NAME      Makes the folder NAME in the phone's folder; an entry of that\n"
    "                  name already there is reported (exit status 1).\n"
    "  ports           Prints the USB and Bluetooth modem ports, one a line: the\n"
    "                  device path, a tab and its kind (\"USB modem\" or \"Bluetooth\n"
    "                  modem\"); then the paired Bluetooth phones BlueZ knows that\n"
    "                  offer a usable service: bt:ADDRESS, a tab and \"Bluetooth: NAME\n"
    "                  (ADDRESS)\"; says so on standard error when there is none.\n"
    "\n"
    "Options:\n"
    "  --port DEVICE   the phone's modem port (default: the first one ports lists);\n"
    "                  bt:ADDRESS reaches a paired phone over Bluetooth, its channel\n"
    "                  found by SDP, bt:ADDRESS/CHANNEL on that RFCOMM channel\n"
    "  --folder F      get, put, rm, mkdir: the phone's folder to work in, walked\n"
    "                  from its root\n"
    "  --to DIR        get: where the files go (default: the current folder)\n"
    "  --truncate-long-names\n"
    "                  put: sends a name over 36 characters shortened to 36\n"
    "  --overwrite     get, put: replaces a file of the same name (default: skip it,\n"
    "                  report it and exit with 1)\n"
    "  -r, --recursive get, put: takes folders, with everything under them\n"
    "  --all-files     put -r: sends every plain file of the folders, not only the\n"
    "                  media files\n"
    "  --sys DIR       where the port list is read: DIR/class/tty (default /sys)\n"
    "  --dev DIR       where the ports' device nodes are (default /dev)\n"
    "  --help          shows this text\n"
    "  --version       shows the program's version\n"
    "  --              ends the options: every word after it is a name or a file\n"
    "\n"
    "Exit status: 0 success (every name), 1 the phone refused or did not answer, or a\n"
    "file failed or was skipped, 2 usage error, 3 port error (also when no --port is\n"
    "given and no modem port is listed, or the phone went away), 4 the output could\n"
    "not be written, 130 or 143 stopped by SIGINT (Ctrl-C) or SIGTERM.\n";

// The options that only some commands take.
enum CommandOption : unsigned {
  // Bits of Command::options, one per option that only some commands take; RunCli refuses an
  // option whose bit the chosen command lacks. --sys, --dev, --help and --version have no bit, so
  // every command takes them.
  kTakesPort = 1u << 0,
  kTakesFolder = 1u << 1,
  kTakesTo = 1u << 2,
  kTakesTruncate = 1u << 3,
  kTakesOverwrite = 1u << 4,
  kTakesRecursive = 1u << 5,
  kTakesAllFiles = 1u << 6,
};

// Fits RunPorts to the Command signature; it needs no phone, so unlike the other commands it never
// goes through WithPhone.
int RunPortsCommand(const CliContext& context, const QStringList& args) {
  if (!args.isEmpty()) return context.Usage(QStringLiteral("ports takes no arguments."));
  return RunPorts(context.roots, context.out, context.err);
}

// One row of kCommands: run gets the context and the words after the command's name with the
// options taken out, and options is the OR of the CommandOption bits it accepts.
struct Command {
  const char* name;
  int (*run)(const CliContext&, const QStringList&);
  unsigned options;
  // Words a newcomer may try for it.
  const char* otherWords;
};

// The commands by name; a new command adds a line here.
const Command kCommands[] = {
    {"list", RunList, kTakesPort, "ls dir"},
    {"get", RunGet, kTakesPort | kTakesFolder | kTakesTo | kTakesOverwrite | kTakesRecursive,
     "download fetch pull copy cp"},
    {"put", RunPut,
     kTakesPort | kTakesFolder | kTakesTruncate | kTakesOverwrite | kTakesRecursive |
         kTakesAllFiles,
     "upload send push"},
    {"rm", RunRm, kTakesPort | kTakesFolder, "del delete remove erase"},
    {"mkdir", RunMkdir, kTakesPort | kTakesFolder, "md mkfolder newfolder"},
    {"ports", RunPortsCommand, 0, "port devices"},
};

// The optimal string alignment distance: insertions, deletions,
// substitutions and swaps of neighbours, the usual slips of typing.
qsizetype TypingDistance(const QString& a, const QString& b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b; row and
  // column zero count pure insertions or deletions.
  const qsizetype n = a.size();
  const qsizetype m = b.size();
  // A full (n+1) by (m+1) table, so time and memory grow with the product of the two lengths.
  QList<QList<qsizetype>> d(n + 1, QList<qsizetype>(m + 1, 0));
  for (qsizetype i = 0; i <= n; ++i) d[i][0] = i;
  for (qsizetype j = 0; j <= m; ++j) d[0][j] = j;
  for (qsizetype i = 1; i <= n; ++i) {
    for (qsizetype j = 1; j <= m; ++j) {
      const qsizetype cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap of two neighbours costs one slip, not two: "lsit" against "list" matches at i=3,
      // j=3 ("si" against "is"), so d[3][3] = d[1][1] + 1 = 1 and the final "t" keeps it at 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

// The command a mistyped or misremembered word most likely meant, or none.
const Command* NearestCommand(const QString& word) {
  // Only the typed word is lower-cased: the table's names and other words are compared as written,
  // so they must stay lower case; "LIST" thus finds list at distance 0.
  const QString typed = word.toLower();
  const Command* nearest = nullptr;
  // Read only once nearest is set.
  qsizetype best = 0;
  for (const Command& command : kCommands) {
    const QString name = QLatin1String(command.name);
    // An exact other word returns at once, even when an earlier command was already a near match;
    // other words are never matched by distance.
    if (QString::fromLatin1(command.otherWords).split(QLatin1Char(' ')).contains(typed))
      return &command;
    // Two slips in a long name, one in a short one; more is another word.
    const qsizetype allowed = name.size() >= 4 ? 2 : 1;
    // Examples: "lst" against "list" is 1, within the 2 a four-letter name allows; "pt" against
    // "put" is 1, within the 1 of a three-letter name; "rmm" against "mkdir" is far over.
    const qsizetype distance = TypingDistance(typed, name);
    // The strict comparison keeps the earlier row of kCommands on a tie.
    if (distance <= allowed && (!nearest || distance < best)) {
      nearest = &command;
      best = distance;
    }
  }
  return nearest;
}

}  // namespace

// The problem goes through EscapeMessage because it may quote a command word or option from the
// line, so it stays on one line whatever was typed.
int CliContext::Usage(const QString& problem) const {
  err << "telefilo-cli: " << EscapeMessage(problem) << " See telefilo-cli --help.\n";
  err.flush();
  return kCliUsage;
}

namespace {

// Opens a device path, or connects a Bluetooth phone and hands its socket
// to the port layer; false when a stop signal ended the connect.
bool OpenPort(Link& link, const QString& device, const BluetoothConnector& connectBluetooth) {
  // Only a bt: connection can set it; a device path leaves it false.
  link.speaksObex = false;
  // A device path is used as it stands; a PortError that opening it throws reaches WithPhone's
  // catch and exit status 3.
  if (!IsBluetoothPortName(device)) {
    link.port.SetPortNum(device);
    link.port.PortOpen();
    return true;
  }
  // No value for a malformed bt: name; the message then lists both accepted forms and the channel
  // range.
  const std::optional<BluetoothTarget> target = ParseBluetoothPortName(device);
  if (!target) {
    throw PortError(QStringLiteral("%1 names no Bluetooth phone: give bt:AA:BB:CC:DD:EE:FF, "
                                   "or bt:AA:BB:CC:DD:EE:FF/CHANNEL with a channel from 1 to 30.")
                        .arg(device)
                        .toStdString());
  }
  // SDP and the connect take seconds when the phone is away: a stop signal
  // ends them at once, as nothing has reached the phone yet.
  const BluetoothConnection connection = connectBluetooth(*target, StopFlag());
  // A failed connect with the stop flag raised counts as a stop, not a port error: false leaves
  // WithPhone's status at 1, which StatusAfterStop turns into 128 plus the signal.
  if (connection.fd < 0 && StopFlag()) return false;
  if (connection.fd < 0) throw PortError(connection.error.toStdString());
  // Until AdoptDescriptor takes the socket this function holds it: if naming the port throws, the
  // descriptor is closed here and the error passed on, so it does not leak.
  try {
    link.port.SetPortNum(connection.PortName(target->address));
  } catch (...) {
    ::close(connection.fd);
    throw;
  }
  link.port.AdoptDescriptor(connection.fd);
  // With a channel given, SDP told its service where the phone let it; an
  // OBEX channel it could not tell is found by the connect's probe.
  link.speaksObex = connection.SpeaksObex();
  return true;
}

}  // namespace

int CliContext::WithPhone(CliUser& user, const std::function<int(Link&)>& work) const {
  // FirstListedPort already explains on err when it finds nothing, so an empty device only needs
  // the exit status 3 here.
  const QString device = port.isEmpty() ? FirstListedPort(roots, err) : port;
  if (device.isEmpty()) return kCliPortError;
  Link link(user);
  user.SetLinkState(&link.state);
  link.state.ListingLines.emplace();
  try {
    // Stays 1 when the OBEX connect fails or a stop came before work ran.
    int status = kCliPhoneFailed;
    // A stop that came while the port was opened ends the run before the
    // phone is told anything.
    if (OpenPort(link, device, connectBluetooth) && StopSignal() == 0 &&
        ObexConnect(link) == ConnectOutcome::Connected) {
      // From here a stop signal is the command's Cancel; during the AT
      // dialogue it waits, so the phone is not left in OBEX mode.
      ArmStopSignals(true);
      Pacing::Pause(link.state.PhoneDelay);
      // A stop during the pause skips work entirely; status stays 1 and becomes 130 or 143 below.
      if (!StopRequested()) status = work(link);
      // A session the link had to end says so once.
      if (const QString lost = link.TakeSessionLost(); !lost.isEmpty()) {
        // A lost session makes the run fail even when work returned 0.
        user.ShowLinkMessage(lost);
        status = kCliPhoneFailed;
      }
      // The DISCONNECT runs with its normal bounds, also after a stop.
      ArmStopSignals(false);
      // The stop's abort request is dropped here, so that it does not carry over to the DISCONNECT
      // below.
      link.state.AbortRequested = false;
      // A cancelled transfer has disconnected already.
      if (link.state.IsConnected && !ObexDisconnect(link)) {
        err << "telefilo-cli: the phone did not answer the disconnect; it may still be in OBEX "
               "mode. Unplug the phone (or switch it off and on) before using it as a modem.\n";
        err.flush();
        // Only success is lowered to 1; a worse status from work, such as 4 for failed output, is
        // kept.
        if (status == kCliOk) status = kCliPhoneFailed;
      }
    }
    // Reached on every path that did not throw, also when OpenPort returned false or the connect
    // failed.
    link.port.PortClose();
    if (StopSignal() != 0) {
      err << "telefilo-cli: stopped.\n";
      err.flush();
    }
    // A stop outweighs any status: SIGINT (2) gives 130 and SIGTERM (15) gives 143.
    return StatusAfterStop(status);
  } catch (const PortError& error) {
    err << "telefilo-cli: " << EscapeMessage(QString::fromUtf8(error.what())) << '\n';
    err.flush();
    return kCliPortError;
  }
}

int RunList(const CliContext& context, const QStringList& args) {
  // No argument keeps the phone's current folder, as args.value(0) is then empty.
  if (args.size() > 1) return context.Usage(QStringLiteral("list takes at most one folder."));
  const QString folder = args.value(0);

  CliUser user(context.err, false);
  return context.WithPhone(user, [&](Link& link) -> int {
    bool ok = true;
    // The phone's answers name nothing: its messages get the folder's name.
    user.SetSubject(folder);
    if (!folder.isEmpty()) {
      // A folder the phone refuses ends the command with 1 and lists nothing.
      ok = ChangeRemotePath(link, folder);
      if (!ok) return kCliPhoneFailed;
      // The phone's pause after a folder change, as the window keeps it.
      Pacing::Pause(link.state.PhoneDelay);
    }
    // Checked after the pause, so a stop there lists nothing.
    if (StopRequested()) return kCliPhoneFailed;
    const QList<RemoteRow> rows = RefreshRemoteList(link, &ok);
    // Rows are printed even when the listing failed part way; ok then only turns the exit status
    // into 1.
    for (const RemoteRow& row : rows) {
      // Every line has four fields and three tabs, the last field empty for a file: a folder
      // Pictures gives "Pictures<TAB>size<TAB>time<TAB>folder".
      context.out << EscapeListField(row.caption) << '\t' << EscapeListField(row.sizeText) << '\t'
                  << EscapeListField(row.timeText) << '\t' << (row.IsFolder() ? "folder" : "")
                  << '\n';
    }
    context.out.flush();
    return ok ? kCliOk : kCliPhoneFailed;
  });
}

int RunCli(const QStringList& args, QTextStream& out, QTextStream& err, bool progressLine,
           BluetoothConnector connectBluetooth) {
  CliContext context{.out = out, .err = err, .progressLine = progressLine};
  // A caller's connector replaces the default, which hands the stop flag's address to
  // ConnectBluetooth so a stop signal can end SDP and the connect.
  context.connectBluetooth =
      connectBluetooth ? std::move(connectBluetooth)
                       : [](const BluetoothTarget& target, const std::atomic<bool>& stop) {
                           return ConnectBluetooth(target, &stop);
                         };
  // The descriptions stay empty: --help prints kUsage, never the parser's own help text.
  const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("DEVICE"));
  const QCommandLineOption folder(QStringLiteral("folder"), QString(), QStringLiteral("F"));
  const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("DIR"));
  const QCommandLineOption truncate(QStringLiteral("truncate-long-names"), QString());
  const QCommandLineOption overwrite(QStringLiteral("overwrite"), QString());
  const QCommandLineOption recursive(QStringList{QStringLiteral("r"), QStringLiteral("recursive")});
  const QCommandLineOption allFiles(QStringLiteral("all-files"));
  const QCommandLineOption sys(QStringLiteral("sys"), QString(), QStringLiteral("DIR"));
  const QCommandLineOption dev(QStringLiteral("dev"), QString(), QStringLiteral("DIR"));
  const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
  const QCommandLineOption version(QStringLiteral("version"));
  QCommandLineParser parser;
  // "-x.jpg" is one unknown option, not five.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.addOptions(
      {port, folder, to, truncate, overwrite, recursive, allFiles, sys, dev, help, version});
  // parse rather than process, so that every error goes through Usage and exit status 2; the
  // program name is put first because the parser skips the first word.
  if (!parser.parse(QStringList{QStringLiteral("telefilo-cli")} + args)) {
    QString problem = parser.errorText();
    // The hint is given only when the unknown option was typed as a word of its own with one dash:
    // "-1.jpg" is unknown "1.jpg", found as "-1.jpg" in args, giving "write \"-- -1.jpg\"";
    // "--foo" gets no hint, and only the first match does.
    for (const QString& unknown : parser.unknownOptionNames()) {
      const QString word = QLatin1Char('-') + unknown;
      if (args.contains(word)) {
        problem +=
            QStringLiteral(" A name that starts with \"-\" goes after \"--\": write \"-- %1\".")
                .arg(word);
        break;
      }
    }
    return context.Usage(problem);
  }
  // Checked before the command word, so a line with --help and an unknown command still prints the
  // help with 0.
  if (parser.isSet(help)) {
    out << kUsage;
    return kCliOk;
  }
  if (parser.isSet(version)) {
    out << "telefilo-cli " << TELEFILO_VERSION << '\n';
    return kCliOk;
  }

  QStringList rest = parser.positionalArguments();
  if (rest.isEmpty()) {
    return context.Usage(QStringLiteral("no command given: list, get, put, rm, mkdir or ports."));
  }
  // Options may stand anywhere on the line: the parser has already taken them out, so the first
  // positional word is the command.
  const QString name = rest.takeFirst();
  const Command* command = nullptr;
  // Case-sensitive: "LIST" is no command here, but NearestCommand then suggests list.
  for (const Command& candidate : kCommands) {
    if (name == QLatin1String(candidate.name)) command = &candidate;
  }
  if (!command) {
    // Only a suggestion: the guessed command is never run.
    if (const Command* nearest = NearestCommand(name)) {
      return context.Usage(QStringLiteral("unknown command \"%1\"; did you mean \"%2\"?")
                               .arg(name, QLatin1String(nearest->name)));
    }
    return context.Usage(
        QStringLiteral("unknown command \"%1\"; the commands are list, get, put, rm, mkdir and "
                       "ports.")
            .arg(name));
  }
  // --sys and --dev are left out, so every command takes them.
  const std::pair<const QCommandLineOption*, unsigned> limited[] = {
      {&port, kTakesPort},         {&folder, kTakesFolder},       {&to, kTakesTo},
      {&truncate, kTakesTruncate}, {&overwrite, kTakesOverwrite}, {&recursive, kTakesRecursive},
      {&allFiles, kTakesAllFiles},
  };
  for (const auto& [option, flag] : limited) {
    if (parser.isSet(*option) && (command->options & flag) == 0) {
      // names().last() gives the long name, so "-r" is reported as "--recursive": "ports -r"
      // prints "ports takes no --recursive."
      return context.Usage(QStringLiteral("%1 takes no --%2.").arg(name, option->names().last()));
    }
  }
  // Named files go whatever their kind: the choice of files is one of folders.
  if (parser.isSet(allFiles) && !parser.isSet(recursive)) {
    return context.Usage(
        QStringLiteral("--all-files goes with -r: it chooses the files of the "
                       "folders sent, a named file is sent whatever it is."));
  }

  // An empty value is a slip (an unset shell variable), not "the default".
  for (const QCommandLineOption* option : {&port, &folder, &to}) {
    if (parser.isSet(*option) && parser.value(*option).isEmpty()) {
      return context.Usage(
          QStringLiteral("--%1 needs a value; leave the option out for the default.")
              .arg(option->names().first()));
    }
  }
  // An empty port makes WithPhone take the first listed one; roots and to keep their defaults
  // unless their options were set.
  context.port = parser.value(port);
  if (parser.isSet(sys)) context.roots.sys = parser.value(sys);
  if (parser.isSet(dev)) context.roots.dev = parser.value(dev);
  context.folder = parser.value(folder);
  if (parser.isSet(to)) context.to = parser.value(to);
  context.truncateLongNames = parser.isSet(truncate);
  context.overwrite = parser.isSet(overwrite);
  context.recursive = parser.isSet(recursive);
  context.allFiles = parser.isSet(allFiles);
  return command->run(context, rest);
}

}  // namespace telefilo
