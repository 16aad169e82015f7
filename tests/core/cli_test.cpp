// SPDX-License-Identifier: GPL-3.0-or-later
#include <sys/socket.h>

#include <QDateTime>
#include <QDirIterator>
#include <QRegularExpression>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "CliCommands.h"
#include "CliEscape.h"
#include "CliStopSignals.h"
#include "CliUser.h"
#include "HostileNames.h"
#include "PhoneFixture.h"
#include "PortMapTree.h"
#include "TransferRequests.h"

using namespace telefilo;

namespace {

// Each test runs the command-line tool in this process through RunCli against the fixture's
// simulated phone, whose serial end is sim->SlavePath() and whose files lie under root; what the
// tool wrote is then read from out and err.
class CliTest : public PhoneFixture {
 protected:
  // The bus address is set before the fixture's own setup and stays set for the process, so every
  // RunCli in these tests, including the "ports" runs, finds no BlueZ and lists only the modem
  // ports of the map it is given.
  void SetUp() override {
    // The machine's paired phones stay out: BlueZ is looked for on a bus
    // that does not exist.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/telefilo-test-bus");
    PhoneFixture::SetUp();
    link.port.PortClose();  // the tool opens the port itself
  }

  // Both buffers are emptied first, so each assertion after a Run sees only that run's text. The
  // streams are local and write into out and err. The return value is the tool's exit status
  // (kCliOk, kCliUsage, kCliPhoneFailed or kCliPortError). progressLine is passed on; only the
  // hostile-name test sets it, to see the CR-driven progress line.
  int Run(const QStringList& args, bool progressLine = false) {
    out.clear();
    err.clear();
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    return RunCli(args, outStream, errStream, progressLine);
  }

  // Prepends "--port <simulated port>". Options may stand anywhere on the line, so putting it
  // first changes nothing about how the rest is parsed.
  QStringList PortArgs(const QStringList& rest) {
    return QStringList{QStringLiteral("--port"), QString::fromStdString(sim->SlavePath())} + rest;
  }

  // An unreadable or absent file reads as "<missing>", so a comparison against expected bytes
  // fails visibly instead of matching an empty expectation.
  QByteArray ReadFileAt(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  // Every file (its bytes) and folder ("<folder>") under `folder`, by its
  // path inside it: two trees compare byte for byte, empty folders too.
  static QMap<QString, QByteArray> TreeOf(const QString& folder) {
    QMap<QString, QByteArray> tree;
    const QDir base(folder);
    // Hidden is included so dot-files count; NoDotAndDotDot keeps "." and ".." out; Subdirectories
    // walks every level. Keys are relative to `folder`, for example "Day 2/tone.mid", so trees
    // under different roots compare.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      // Folders get the "<folder>" marker instead of being skipped, so an empty folder such as
      // "Day 2/Empty" still shows as an entry and a missing one makes the maps differ.
      if (it.fileInfo().isDir()) {
        tree.insert(base.relativeFilePath(path), QByteArray("<folder>"));
        continue;
      }
      QFile file(path);
      // A file that cannot be opened gets "<unreadable>" so it still appears under its name.
      tree.insert(base.relativeFilePath(path),
                  file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
    }
    return tree;
  }

  // Makes `relative` under `folder` (its folders too) with `content`.
  static void WriteAt(const QString& folder, const QString& relative, const QByteArray& content) {
    // mkpath makes every missing parent first, so "Trip/Day 2/tone.mid" can be written into an
    // empty temporary folder. The content reaches the disk when `file` closes at the end of the
    // call.
    const QString path = QDir(folder).filePath(relative);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  // setFileTime needs an open file, hence ReadWrite. Tests use it to give the phone's files a
  // known date, then check that get -r copies that date.
  static void SetModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
  }

  // Standard output of the last Run.
  QString out;
  // Standard error of the last Run: usage errors, progress lines and per-file messages.
  QString err;
};

// The same checks run against both server styles of the simulated phone. A listing line has four
// tab-separated fields: the root's first line is the Pictures folder, ending in "folder", and its
// third is hello.txt, 12 bytes ("hello, phone"), whose last field is empty, hence the trailing
// tab.
TEST_F(CliTest, ListsFoldersInBothServerStyles) {
  for (bool standard : {false, true}) {
    sim->SetStandardStyle(standard);
    ASSERT_EQ(Run(PortArgs({"list", "/"})), kCliOk) << err.toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("Pictures\t")));
    EXPECT_TRUE(lines[0].endsWith(QLatin1String("\tfolder")));
    EXPECT_TRUE(lines[2].startsWith(QLatin1String("hello.txt\t12\t"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QLatin1Char('\t')));

    // Pictures holds the 2005 folder, which comes first. After each run the simulated phone is out
    // of OBEX mode, so the tool ended its session.
    ASSERT_EQ(Run(PortArgs({"list", "Pictures"})), kCliOk) << err.toStdString();
    EXPECT_TRUE(out.startsWith(QLatin1String("2005\t"))) << out.toStdString();
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_FALSE(sim->InObexMode()) << "the tool disconnects";
  }
}

// The error message for answer code 0xC4, the phone's answer for the missing "Nowhere", is passed
// through and gives kCliPhoneFailed. A port path that does not exist gives kCliPortError instead
// and no phone dialogue.
TEST_F(CliTest, ExitStatusTellsWhatWentWrong) {
  EXPECT_EQ(Run(PortArgs({"list", "Nowhere"})), kCliPhoneFailed);
  EXPECT_TRUE(err.contains(ResponseCodeMessage(0xC4))) << err.toStdString();
  EXPECT_FALSE(sim->InObexMode());

  EXPECT_EQ(Run({"--port", "/dev/telefilo-missing", "list"}), kCliPortError);
  EXPECT_TRUE(err.contains(QLatin1String("does not exist"))) << err.toStdString();
}

// Every slip of the command line is told in one line that points to --help,
// before the port is opened.
TEST_F(CliTest, UsageErrorsAreOneLineThatPointsToHelp) {
  // A real, empty temporary folder, so "--to here" passes the folder check and the cases that use
  // it fail only on what they mean to test.
  QTemporaryDir here;
  // Each case pairs a command line with a piece of its one-line message. The advice cases show the
  // path split into --folder and a name: "Pictures/" plus "2005/-it's $x.jpg" becomes --folder
  // 'Pictures/2005' and a name after "--", because it starts with a dash, shell-quoted so that the
  // quote and the $ survive pasting.
  const struct {
    QStringList args;
    const char* says;
  } cases[] = {
      {{}, "no command given: list, get, put, rm, mkdir or ports."},
      {{"--sys"}, "Missing value after '--sys'."},
      {PortArgs({"list", "a", "b"}), "list takes at most one folder."},
      {PortArgs({"--verbose", "list"}), "Unknown option 'verbose'."},
      {{"ports", "x"}, "ports takes no arguments."},
      {PortArgs({"ports"}), "ports takes no --port."},
      {PortArgs({"list", "--to", here.path()}), "list takes no --to."},
      {PortArgs({"rm", "--truncate-long-names", "a.jpg"}), "rm takes no --truncate-long-names."},
      {PortArgs({"get"}), "get needs at least one NAME."},
      {PortArgs({"put"}), "put needs at least one FILE."},
      {PortArgs({"rm"}), "rm needs at least one NAME."},
      {PortArgs({"get", "--to", "/nonexistent/folder", "a.jpg"}),
       "/nonexistent/folder is no folder."},
      {PortArgs({"get", "a.jpg", "--bogus"}), "Unknown option 'bogus'."},
      {PortArgs({"get", "-x.jpg"}), "write \"-- -x.jpg\""},
      {PortArgs({"get", "a.jpg", "Pictures/x.jpg"}),
       "get: \"Pictures/x.jpg\" is a path; the phone's folder goes to --folder: write get --folder "
       "'Pictures' 'x.jpg' instead."},
      {PortArgs({"rm", "--folder", "Pictures", "2005/x.jpg"}),
       "write rm --folder 'Pictures/2005' 'x.jpg' instead."},
      // The advice pastes into a shell as it is, whatever the names hold.
      {PortArgs({"get", "--folder", "Pictures/", "--", "2005/-it's $x.jpg"}),
       "write get --folder 'Pictures/2005' -- '-it'\"'\"'s $x.jpg' instead."},
      {PortArgs({"rm", "--folder", "/", "a b/x.jpg"}), "write rm --folder '/a b' 'x.jpg' instead."},
      {{"--port", "", "list"}, "--port needs a value"},
      {PortArgs({"get", "--folder", "", "a.jpg"}), "--folder needs a value"},
      {PortArgs({"get", "--to", "", "a.jpg"}), "--to needs a value"},
      {PortArgs({"get", "Pictures/"}), "get: \"Pictures/\" is no file's name"},
      {PortArgs({"get", ""}), "get: a NAME is empty."},
      {PortArgs({"rm", QString(256, QLatin1Char('a'))}), "than the 255 characters"},
      // Folders: -r belongs to get and put, --all-files to put -r.
      {PortArgs({"rm", "-r", "a.jpg"}), "rm takes no --recursive."},
      {PortArgs({"list", "--recursive"}), "list takes no --recursive."},
      {PortArgs({"get", "-r", "--all-files", "Pictures"}), "get takes no --all-files."},
      {PortArgs({"put", "--all-files", here.filePath("a.txt")}),
       "--all-files goes with -r: it chooses the files of the folders sent"},
      {PortArgs({"put", here.path()}),
       " is a folder; put -r sends it with its files and sub-folders."},
      {PortArgs({"put", "--overwrite", here.path() + "/."}), " is a folder; put -r sends it"},
      {PortArgs({"put", "-r", "/"}), "put: / has no name to give a folder on the phone."},
      // mkdir: one name of the phone's folder, never a path or a name with a meaning.
      {PortArgs({"mkdir"}), "mkdir takes one NAME."},
      {PortArgs({"mkdir", "a", "b"}), "mkdir takes one NAME."},
      {PortArgs({"mkdir", ""}), "mkdir: the NAME is empty."},
      {PortArgs({"mkdir", "."}), "mkdir: \".\" is no name for a new folder."},
      {PortArgs({"mkdir", "--", ".."}), "mkdir: \"..\" is no name for a new folder."},
      {PortArgs({"mkdir", "Pictures/New"}),
       "mkdir: \"Pictures/New\" is a path; the phone's folder "
       "goes to --folder"},
      {PortArgs({"mkdir", "/New"}), "mkdir: \"/New\" is a path"},
      {PortArgs({"mkdir", "New/"}), "mkdir: \"New/\" is a path"},
      {PortArgs({"mkdir", QString(256, QLatin1Char('n'))}), "than the 255 characters"},
      {PortArgs({"mkdir", "--to", here.path(), "New"}), "mkdir takes no --to."},
      {PortArgs({"mkdir", "-r", "New"}), "mkdir takes no --recursive."},
  };
  // Every case must give kCliUsage, exactly one line on standard error starting with
  // "telefilo-cli: " and ending with the --help pointer, and nothing on standard output.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_EQ(Run(c.args), kCliUsage);
    EXPECT_TRUE(err.startsWith(QLatin1String("telefilo-cli: "))) << err.toStdString();
    EXPECT_TRUE(err.contains(QLatin1String(c.says))) << err.toStdString();
    EXPECT_TRUE(err.endsWith(QLatin1String(" See telefilo-cli --help.\n"))) << err.toStdString();
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
    EXPECT_TRUE(out.isEmpty());
  }
  // Received AT commands pile up over all the cases, so an empty list shows that no usage error
  // opened the port.
  EXPECT_TRUE(sim->ReceivedAtCommands().empty()) << "no slip reaches the phone";
}

// Suggestions cover changed case (LIST), swapped or missing letters (lsit, gt, mkdri) and other
// words for a command (download, upload, delete, md). "listing" gets none, though it starts with
// "list", and neither does a file name typed as a command.
TEST_F(CliTest, AnUnknownCommandGetsTheNearestOne) {
  const struct {
    const char* typed;
    const char* meant;  // nullptr: nothing near enough
  } cases[] = {
      {"lst", "list"},    {"lsit", "list"},   {"LIST", "list"},     {"ls", "list"},
      {"gte", "get"},     {"gt", "get"},      {"download", "get"},  {"pu", "put"},
      {"upload", "put"},  {"delete", "rm"},   {"rn", "rm"},         {"prots", "ports"},
      {"xyzzy", nullptr}, {"x.jpg", nullptr}, {"listing", nullptr}, {"mkdri", "mkdir"},
      {"md", "mkdir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each typed word is followed by an argument, as a real command would be; the run still stops
    // at the unknown command with kCliUsage.
    EXPECT_EQ(Run({c.typed, "a.jpg"}), kCliUsage);
    const QString unknown = QStringLiteral("unknown command \"%1\"; ").arg(c.typed);
    // With a suggestion the message names the nearest command; without one it lists all six
    // commands.
    if (c.meant) {
      EXPECT_TRUE(err.contains(unknown + QStringLiteral("did you mean \"%1\"?").arg(c.meant)))
          << err.toStdString();
    } else {
      EXPECT_TRUE(err.contains(unknown + "the commands are list, get, put, rm, mkdir and ports."))
          << err.toStdString();
    }
  }
}

// --help wins even after a command, a --port and a folder: the usage text goes to standard output
// with kCliOk. The strings checked include the 130 and 143 exit statuses of the signal test below
// and the "get -- -1.jpg" example.
TEST_F(CliTest, HelpAndVersionGoToStandardOutputWithoutAPhone) {
  for (const QStringList& args :
       {QStringList{"--help"}, QStringList{"-h"}, PortArgs({"get", "--help"}),
        PortArgs({"list", "Pictures", "--help"})}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    EXPECT_EQ(Run(args), kCliOk);
    EXPECT_TRUE(out.startsWith(QLatin1String("Usage: telefilo-cli [--port DEVICE] list")));
    for (const char* option :
         {"--port DEVICE", "--folder F", "--to DIR", "--truncate-long-names", "--sys DIR",
          "--dev DIR", "--version", "get -- -1.jpg", "130", "143", "mkdir [--folder F] [--] NAME",
          "-r, --recursive", "[-r [--all-files]]"})
      EXPECT_TRUE(out.contains(QLatin1String(option))) << option;
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
  }
  // The version is exactly one line of three dotted numbers, anchored at both ends.
  const QRegularExpression version(QStringLiteral("^telefilo-cli [0-9]+\\.[0-9]+\\.[0-9]+\n$"));
  for (const QStringList& args : {QStringList{"--version"}, PortArgs({"list", "--version"})}) {
    EXPECT_EQ(Run(args), kCliOk);
    EXPECT_TRUE(version.match(out).hasMatch()) << out.toStdString();
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
  }
  // Neither help nor version sent anything to the phone.
  EXPECT_TRUE(sim->ReceivedAtCommands().empty());
}

// --port works after the command, between the command and its folder, and as "--port=VALUE".
TEST_F(CliTest, OptionsGoAnywhereOnTheLine) {
  const QString port = QString::fromStdString(sim->SlavePath());
  for (const QStringList& args : {QStringList{"list", "Pictures", "--port", port},
                                  QStringList{"list", "--port", port, "Pictures"},
                                  QStringList{"--port=" + port, "list", "Pictures"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    ASSERT_EQ(Run(args), kCliOk) << err.toStdString();
    EXPECT_TRUE(out.startsWith(QLatin1String("2005\t"))) << out.toStdString();
  }
  WriteFile(QStringLiteral("Pictures/photo.jpg"), "a photo");
  QTemporaryDir here;
  // Every option here follows the name being fetched.
  ASSERT_EQ(Run({"get", "photo.jpg", "--to", here.path(), "--folder", "Pictures", "--port", port}),
            kCliOk)
      << err.toStdString();
  EXPECT_EQ(ReadFileAt(here.filePath("photo.jpg")), "a photo");
}

// A phone file named "--help" is taken as a name once it follows "--", not as the help option.
TEST_F(CliTest, NamesThatStartWithADashWorkAfterTheDoubleDash) {
  WriteFile(QStringLiteral("-1.jpg"), "first");
  WriteFile(QStringLiteral("--help"), "second");
  QTemporaryDir here;
  ASSERT_EQ(Run(PortArgs({"get", "--to", here.path(), "--", "-1.jpg", "--help"})), kCliOk)
      << err.toStdString();
  EXPECT_EQ(ReadFileAt(here.filePath("-1.jpg")), "first");
  EXPECT_EQ(ReadFileAt(here.filePath("--help")), "second");
  // rm deletes only the dash-named file; "--help" stays on the phone.
  ASSERT_EQ(Run(PortArgs({"rm", "--", "-1.jpg"})), kCliOk) << err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(root.filePath("-1.jpg")));
  EXPECT_TRUE(QFileInfo::exists(root.filePath("--help")));
}

// The phone's answers name nothing; the tool's messages say which name
// each is about.
TEST_F(CliTest, ErrorsNameTheFileTheyAreAbout) {
  // The fixture's phone lacks every name used below except hello.txt and the folders.
  QTemporaryDir here;
  const QString notFound = ResponseCodeMessage(0xC4);
  const struct {
    QStringList args;
    QString says;
  } cases[] = {
      {{"get", "--to", here.path(), "hello.txt", "missing.jpg"}, "missing.jpg: " + notFound},
      {{"get", "--folder", "Nowhere", "--to", here.path(), "x.jpg"}, "Nowhere: " + notFound},
      {{"list", "Pictures/Nowhere"}, "Pictures/Nowhere: " + notFound},
      // The last name goes first: the message names the one after it.
      {{"rm", "missing.jpg", "hello.txt"}, "missing.jpg: " + notFound},
      {{"get", "--to", here.path(), "Pictures"},
       "telefilo-cli: Pictures: a folder; get works on files (the files in it: --folder "
       "Pictures)."},
      {{"rm", "--folder", "Pictures", "2005"},
       "telefilo-cli: 2005: a folder; rm works on files (the files in it: --folder "
       "Pictures/2005)."},
  };
  // Each case must fail with kCliPhoneFailed and carry its message as a whole line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_EQ(Run(PortArgs(c.args)), kCliPhoneFailed);
    EXPECT_TRUE(err.contains(c.says + "\n")) << err.toStdString();
    // Names handled successfully produce no message of their own.
    EXPECT_FALSE(err.contains("hello.txt: ")) << err.toStdString();
  }
  // hello.txt, named after missing.jpg in the rm case, is gone: it was handled before the failure.
  EXPECT_FALSE(QFileInfo::exists(root.filePath("hello.txt"))) << "deleted before the missing one";
  // rm refused the 2005 folder instead of deleting it.
  EXPECT_TRUE(QDir(root.filePath("Pictures/2005")).exists());
}

// With an empty map, "ports" prints nothing on standard output yet succeeds; the hint about
// plugging in or --port goes to standard error and names the tty folder searched.
TEST_F(CliTest, PortsListsTheModemPortsOfTheMapWithTheirKinds) {
  PortMapTree tree;
  const QStringList roots = {"--sys", tree.Sys(), "--dev=" + tree.Dev()};
  ASSERT_EQ(Run(QStringList{"ports"} + roots), kCliOk) << err.toStdString();
  EXPECT_EQ(out, QString()) << "none: nothing on standard output, still a success";
  EXPECT_EQ(err, QStringLiteral("telefilo-cli: no USB or Bluetooth modem port found in %1 and no "
                                "paired Bluetooth phone. Plug the phone in (or pair it), or name "
                                "its port with --port DEVICE.\n")
                     .arg(tree.TtyFolder()));

  // ttyACM10 is plugged before ttyACM2, and the output lists ttyACM2 first: numbers are ordered by
  // value, not as text. The Bluetooth rfcomm1 comes before both, and ttyS0, on the serial8250
  // driver, is not listed at all.
  ASSERT_TRUE(tree.Plug("ttyACM10", "/nowhere"));
  ASSERT_TRUE(tree.Plug("ttyACM2", "/nowhere"));
  ASSERT_TRUE(tree.AddTty("ttyS0", "serial8250"));
  ASSERT_TRUE(tree.AddTty("rfcomm1", "", false));
  ASSERT_TRUE(tree.AddNode("rfcomm1", "/nowhere"));
  // The roots come after "ports" this time, showing options may follow the command.
  ASSERT_EQ(Run(roots + QStringList{"ports"}), kCliOk) << err.toStdString();
  EXPECT_EQ(out, QStringLiteral("%1\tBluetooth modem\n"
                                "%2\tUSB modem\n"
                                "%3\tUSB modem\n")
                     .arg(tree.Node("rfcomm1"), tree.Node("ttyACM2"), tree.Node("ttyACM10")));
  EXPECT_TRUE(err.isEmpty()) << err.toStdString();

  // A --sys root without a tty class is a port error naming the folder the tool looked in.
  EXPECT_EQ(Run({"ports", "--sys", tree.Sys() + "/missing"}), kCliPortError);
  EXPECT_TRUE(err.contains(tree.Sys() + "/missing/class/tty")) << err.toStdString();
}

// With no port in the map, a run without --port fails as a port error and tells how to name one,
// without starting a phone session.
TEST_F(CliTest, WithoutAPortTheFirstListedOneIsUsed) {
  PortMapTree tree;
  const QStringList roots = {"--sys", tree.Sys(), "--dev", tree.Dev()};
  EXPECT_EQ(Run(roots + QStringList{"list"}), kCliPortError);
  EXPECT_TRUE(err.contains(QLatin1String("no USB or Bluetooth modem port found")))
      << err.toStdString();
  EXPECT_TRUE(err.contains(QLatin1String("--port"))) << "says how to name one";
  EXPECT_FALSE(sim->InObexMode());

  // ttyACM0 leads to the simulated phone and ttyACM1 to nothing. The run succeeds, so the first
  // port of the list is the one opened, and the tool names it on standard error.
  ASSERT_TRUE(tree.Plug("ttyACM0", QString::fromStdString(sim->SlavePath())));
  ASSERT_TRUE(tree.Plug("ttyACM1", "/nowhere"));
  ASSERT_EQ(Run(roots + QStringList{"list", "Pictures"}), kCliOk) << err.toStdString();
  EXPECT_TRUE(out.startsWith(QLatin1String("2005\t"))) << out.toStdString();
  EXPECT_TRUE(err.contains(tree.Node("ttyACM0"))) << err.toStdString();
}

TEST_F(CliTest, GetPutAndRmMoveFilesInBothServerStyles) {
  QByteArray photo;
  // 9000 bytes with a varying pattern, so any dropped, repeated or reordered byte shows in the
  // comparison.
  for (int i = 0; i < 9000; ++i) photo.append(static_cast<char>(i * 13));
  WriteFile(QStringLiteral("Pictures/photo.jpg"), photo);
  QTemporaryDir here;
  // ProposedUploadName gives the name the tool offers for this 43-character name, which is over
  // the phone's limit.
  const QString longName = QStringLiteral("a-rather-long-name-for-a-ring-tone-file.mid");  // 43
  const QString shortName = ProposedUploadName(longName);
  {
    QFile tone(here.filePath(longName));
    ASSERT_TRUE(tone.open(QIODevice::WriteOnly));
    tone.write(photo.left(3000));
  }

  for (bool standard : {false, true}) {
    SCOPED_TRACE(standard ? "standard" : "phone");
    sim->SetStandardStyle(standard);
    // get leaves an existing local file alone, so the previous pass's copy is removed first.
    QFile::remove(here.filePath("photo.jpg"));

    EXPECT_EQ(Run(PortArgs({"get", "--folder", "Pictures", "--to", here.path(), "photo.jpg"})),
              kCliOk)
        << err.toStdString();
    EXPECT_EQ(ReadFileAt(here.filePath("photo.jpg")), photo);
    // One connection for every name; a name the phone lacks fails the run.
    sim->ClearReceived();
    EXPECT_EQ(Run(PortArgs({"get", "--to", here.path(), "hello.txt", "missing.txt"})),
              kCliPhoneFailed);
    EXPECT_TRUE(err.contains(ResponseCodeMessage(0xC4))) << err.toStdString();
    // hello.txt is saved even though the run fails on missing.txt.
    EXPECT_EQ(ReadFileAt(here.filePath("hello.txt")), "hello, phone");
    EXPECT_EQ(sim->ReceivedAtCommands().size(), 4u) << "the probe's ATZ and the dialogue, once";
    EXPECT_FALSE(sim->InObexMode());

    // A long name is skipped without the option and shortened with it.
    EXPECT_EQ(Run(PortArgs({"put", "--folder", "Ring tones", here.filePath("photo.jpg"),
                            here.filePath(longName)})),
              kCliPhoneFailed);
    EXPECT_TRUE(err.contains(longName + ": skipped")) << err.toStdString();
    EXPECT_EQ(ReadFileAt(root.filePath("Ring tones/photo.jpg")), photo);
    EXPECT_FALSE(QFileInfo::exists(root.filePath("Ring tones/" + shortName)));
    EXPECT_EQ(Run(PortArgs({"put", "--folder", "Ring tones", "--truncate-long-names",
                            here.filePath(longName)})),
              kCliOk)
        << err.toStdString();
    // With --truncate-long-names the same file arrives under the shortened name with its 3000
    // bytes.
    EXPECT_EQ(ReadFileAt(root.filePath("Ring tones/" + shortName)), photo.left(3000));

    // This rm empties "Ring tones", so the next pass's put meets no existing file.
    EXPECT_EQ(Run(PortArgs({"rm", "--folder", "Ring tones", "photo.jpg", shortName})), kCliOk)
        << err.toStdString();
    EXPECT_TRUE(QDir(root.filePath("Ring tones")).isEmpty());
    // photo.jpg was only ever put into "Ring tones", so the root has none.
    EXPECT_EQ(Run(PortArgs({"rm", "photo.jpg"})), kCliPhoneFailed);
    EXPECT_TRUE(err.contains(ResponseCodeMessage(0xC4))) << err.toStdString();
    EXPECT_FALSE(sim->InObexMode());
  }
}

// Listing names get backslash escapes so that no line breaks or extra tabs appear.
TEST_F(CliTest, EveryEntryStaysOneLineOfFourFields) {
  // Character references bring TAB, CR and LF into names; raw ones are
  // spaces in XML and stay spaces.
  const std::string listing =
      "<?xml version=\"1.0\"?><folder-listing><parent-folder/>"
      "<file name=\"tab&#9;here\" size=\"1\" type=\"x\" modified=\"\"/>"
      "<file name=\"line&#10;break&#13;\" size=\"2\" type=\"x\" modified=\"\"/>"
      "<file name=\"back\\slash\" size=\"3\" type=\"x\" modified=\"\"/>"
      "<file name=\"raw\ttab\" size=\"4\" type=\"x\" modified=\"\"/>"
      "</folder-listing>";
  // A hand-built answer: three bytes of answer header, then a header that starts with code 0x48
  // and two length bytes, then the listing.
  Bytes answer = ToBytes({0x90, 0, 0, 0x48, 0, 0});
  answer.insert(answer.end(), listing.begin(), listing.end());
  // The total length goes at offset 1 and the header length at offset 4. For a listing of N bytes
  // these are N + 6 and N + 3, the 3 being the header's code byte and its two length bytes.
  WriteU16(answer.data() + 1, static_cast<uint16_t>(answer.size()));
  WriteU16(answer.data() + 4, static_cast<uint16_t>(listing.size() + 3));
  sim->AddFault(telefilo::sim::Fault::Raw(answer).On(kOpGet));
  // A second, bare three-byte answer, whose own length field says 3, is queued for a Get as well.
  sim->AddFault(telefilo::sim::Fault::Raw(ToBytes({0xA0, 0x00, 0x03})).On(kOpGet));

  ASSERT_EQ(Run(PortArgs({"list"})), kCliOk) << err.toStdString();
  const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4) << out.toStdString();
  for (const QString& line : lines) {
    EXPECT_EQ(line.count(QLatin1Char('\t')), 3) << line.toStdString();
  }
  // Tab, LF and CR from character references become \t, \n and \r. A backslash is doubled, so
  // escapes cannot be confused with literal text. The empty modified attribute shows as ".. ::".
  EXPECT_EQ(lines[0], QStringLiteral("tab\\there\t1\t.. ::\t"));
  EXPECT_EQ(lines[1], QStringLiteral("line\\nbreak\\r\t2\t.. ::\t"));
  EXPECT_EQ(lines[2], QStringLiteral("back\\\\slash\t3\t.. ::\t"));
  // A raw tab in an XML attribute is normalised to a space by the XML rules, so it stays a space.
  EXPECT_EQ(lines[3], QStringLiteral("raw tab\t4\t.. ::\t"));
}

TEST(CliEscapeTest, BidirectionalControlsAndSeparatorsAreWrittenAsCodes) {
  const struct {
    const char16_t* field;
    const char* shown;
  } cases[] = {
      {u"a\u202Eb", "a\\u{202E}b"},
      {u"\u202A\u202B\u202C\u202D", "\\u{202A}\\u{202B}\\u{202C}\\u{202D}"},
      {u"x\u2066\u2069", "x\\u{2066}\\u{2069}"},
      {u"l\u2028p\u2029", "l\\u{2028}p\\u{2029}"},
      {u"\u2067\u2068", "\\u{2067}\\u{2068}"},
      {u"\u2030\u2065\u2029x", "\u2030\u2065\\u{2029}x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeListField(QString::fromUtf16(c.field)), QString::fromUtf8(c.shown)) << c.shown;
  }
}

// Quoting wraps text in single quotes. An embedded quote closes the quoted part, adds a
// double-quoted ', and reopens it, so "it's" becomes 'it'"'"'s'. An empty string still yields ''
// so the shell sees an argument.
TEST(CliEscapeTest, ShellQuotingKeepsEveryCharacter) {
  EXPECT_EQ(ShellQuoted(QStringLiteral("a b")), QStringLiteral("'a b'"));
  EXPECT_EQ(ShellQuoted(QStringLiteral("it's")), QStringLiteral("'it'\"'\"'s'"));
  EXPECT_EQ(ShellQuoted(QString()), QStringLiteral("''"));
}

// The control characters of `text` that a terminal would obey, in hex;
// `allowed` are those the output itself is made of.
std::string ControlCharactersIn(const QString& text, const QString& allowed) {
  // Collects C0 controls (below 0x20) and DEL 0x7F, each as hex followed by a space, so an ESC
  // gives "1b ". An empty result means none got through.
  std::string found;
  for (QChar c : text) {
    if ((c.unicode() < 0x20 || c.unicode() == 0x7F) && !allowed.contains(c))
      found += QString::number(c.unicode(), 16).toStdString() + " ";
  }
  return found;
}

// Every hostile name is listed, fetched, named in failures and named in usage errors. Each time,
// the output may hold no control character beyond what the format needs.
TEST_F(CliTest, NamesReachTheTerminalWithTheirControlCharactersEscaped) {
  QTemporaryDir here;
  QList<std::pair<QString, qint64>> listed;
  QStringList fetched;  // a "/" keeps "<b>x</b>.jpg" from being a file
  for (const HostileName& hostile : HostileNames()) {
    listed.append({hostile.name, 5});
    // A name with '/' cannot be a file on the phone's disk, so it is only listed, never fetched.
    if (hostile.name.contains(QLatin1Char('/'))) continue;
    fetched.append(hostile.name);
    WriteFile(hostile.name, "12345");
    // An empty local file named after the hostile name plus 40 dashes, too long for the phone, for
    // the put run below.
    QFile tooLong(here.filePath(hostile.name + QString(40, QLatin1Char('-'))));
    ASSERT_TRUE(tooLong.open(QIODevice::WriteOnly));
  }
  // The phone writes control characters as character references.
  const auto listHostileNames = [&] {
    // The simulated phone's raw answers carry the listing of every hostile name, each 5 bytes
    // long.
    for (const Bytes& answer : ListingAnswers(listed))
      sim->AddFault(telefilo::sim::Fault::Raw(answer).On(kOpGet));
  };

  listHostileNames();
  ASSERT_EQ(Run(PortArgs({"list"})), kCliOk) << err.toStdString();
  QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QStringList expectedLines;
  for (const HostileName& hostile : HostileNames())
    expectedLines.append(hostile.cliText + "\t5\t05.03.2024 10:00:00\t");
  // Lines are compared as sorted sets, so the check does not depend on listing order.
  lines.sort();
  expectedLines.sort();
  EXPECT_EQ(lines, expectedLines);
  // Only the tab separators and the line ends may remain.
  EXPECT_EQ(ControlCharactersIn(out, "\t\n"), "");

  // The progress line names each file; its own CR and erase-to-end-of-line
  // are the only controls on it.
  listHostileNames();
  ASSERT_EQ(Run(PortArgs(QStringList{"get", "--to", here.path()} + fetched), true), kCliOk)
      << err.toStdString();
  for (const HostileName& hostile : HostileNames()) {
    if (!fetched.contains(hostile.name)) continue;
    // Each file's progress line starts with CR and shows the escaped name with 5 of 5 bytes.
    EXPECT_TRUE(err.contains("\r" + hostile.cliText + "  5 / 5 bytes")) << hostile.what;
    EXPECT_EQ(ReadFileAt(QDir(here.path()).filePath(hostile.name)), "12345") << hostile.what;
  }
  // The erase-to-end-of-line sequence is stripped first, so its ESC does not count; only CR and LF
  // may remain.
  EXPECT_EQ(ControlCharactersIn(QString(err).remove("\x1b[K"), "\r\n"), "");

  // Messages: the core's and the phone's (names the phone lacks), the tool's
  // own (a name too long for the phone) and usage errors.
  QStringList missing, tooLong;
  // The "missing " prefix gives names the phone lacks, so each produces a not-found message that
  // repeats the name.
  for (const QString& name : fetched) {
    missing.append("missing " + name);
    tooLong.append(here.filePath(name + QString(40, QLatin1Char('-'))));
  }
  for (const QStringList& args :
       {QStringList{"get", "--to", here.path()} + missing, QStringList{"put"} + tooLong}) {
    EXPECT_EQ(Run(PortArgs(args)), kCliPhoneFailed) << err.toStdString();
    for (const HostileName& hostile : HostileNames()) {
      if (fetched.contains(hostile.name)) {
        EXPECT_TRUE(err.contains(hostile.cliText)) << hostile.what << ": " << err.toStdString();
      }
    }
    EXPECT_EQ(ControlCharactersIn(err, "\n"), "") << args.first().toStdString();
  }
  for (const HostileName& hostile : HostileNames()) {
    // The --to folder that does not exist, a path given to rm and an unknown command word each
    // echo the name in a usage error, escaped the same way.
    EXPECT_EQ(Run(PortArgs({"get", "--to", "/nonexistent/" + hostile.name, "a.jpg"})), kCliUsage);
    EXPECT_TRUE(err.contains("/nonexistent/" + hostile.cliText + " is no folder."))
        << err.toStdString();
    EXPECT_EQ(ControlCharactersIn(err, "\n"), "") << hostile.what;
    EXPECT_EQ(Run(PortArgs({"rm", "x/" + hostile.name})), kCliUsage);
    EXPECT_TRUE(err.contains("\"x/" + hostile.cliText + "\" is a")) << err.toStdString();
    EXPECT_EQ(ControlCharactersIn(err, "\n"), "") << hostile.what;
    EXPECT_EQ(Run({"x" + hostile.name}), kCliUsage);
    EXPECT_TRUE(err.contains("\"x" + hostile.cliText + "\"")) << err.toStdString();
    EXPECT_EQ(ControlCharactersIn(err, "\n"), "") << hostile.what;
  }
}

// A disconnect that gets no answer turns an otherwise complete listing into kCliPhoneFailed, with
// a warning that the phone may still be in OBEX mode.
TEST_F(CliTest, AnUnansweredDisconnectIsNoSuccess) {
  sim->AddFault(telefilo::sim::Fault::NoAnswer().On(kOpDisconnect));
  EXPECT_EQ(Run(PortArgs({"list"})), kCliPhoneFailed);
  EXPECT_FALSE(out.isEmpty()) << "the listing itself was written";
  EXPECT_TRUE(err.contains(QLatin1String("it may still be in OBEX mode"))) << err.toStdString();
}

TEST_F(CliTest, PhoneThatGoesAwayEndsWithThePortStatus) {
  // The simulated phone hangs up during a Get. Losing the port is a port error, not a phone
  // failure.
  sim->AddFault(telefilo::sim::Fault::HangUp(5).On(kOpGet));
  EXPECT_EQ(Run(PortArgs({"list"})), kCliPortError);
  EXPECT_TRUE(err.contains(QLatin1String("is gone"))) << err.toStdString();
}

// Ctrl-C or SIGTERM while a phone out of reach holds SDP or the connect
// ends the tool at once with the shell's status, as during the other steps;
// one that lands as the connect succeeds ends it before the phone is told
// anything. Each case runs in a child process: the signal handler stays.
TEST(CliStopTest, ASignalEndsABluetoothConnectWithTheShellsStatus) {
  // In the "threadsafe" style the death-test statement runs in a freshly started copy of the test
  // binary, so the signal handler and the raised signals stay out of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    int signal;
    int status;
    bool connects;  // the connect succeeds as the signal comes
  } cases[] = {{SIGINT, 130, false}, {SIGTERM, 143, false}, {SIGINT, 130, true}};
  for (const auto& c : cases) {
    // Runs in the child only. The fifth argument of RunCli stands in for the Bluetooth connect, so
    // the signal is raised from inside the connect step itself.
    const auto runStopped = [&c] {
      InstallStopSignals();
      QString out;
      QString err;
      QTextStream outStream(&out);
      QTextStream errStream(&err);
      bool told = false;  // whether the connect was asked to stop
      int peer = -1;      // the phone's end of a connect that succeeded
      const int result = RunCli(
          {"--port", "bt:00:11:22:33:44:55", "list"}, outStream, errStream, false,
          [&](const BluetoothTarget& target, const std::atomic<bool>& stop) {
            std::raise(c.signal);
            BluetoothConnection connection;
            if (c.connects) {
              int pair[2];
              // A socket pair stands for a connection that succeeded. The tool gets one end; the
              // test keeps the other to see what the tool sent.
              if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
                connection.fd = pair[0];
                peer = pair[1];
              }
              connection.channel = 1;
              connection.service = PhoneService::DialUp;
              told = true;
              return connection;
            }
            // A phone out of reach: the connect ends at its bound or at the stop.
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!stop && std::chrono::steady_clock::now() < bound)
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // told is true only if the stop arrived before the bound. The error is ECANCELED for a
            // stop and ETIMEDOUT for a timeout.
            told = stop;
            connection.error = BluetoothFailure(target.address, told ? ECANCELED : ETIMEDOUT);
            return connection;
          });
      // err is copied to the real standard error so EXPECT_EXIT can match "telefilo-cli: stopped."
      // there.
      std::fputs(err.toLocal8Bit().constData(), stderr);
      // Exit codes 97, 98 and 99 differ from 130 and 143, so each wrong path fails the test with
      // its own code: 98 means the connect was never stopped.
      if (!told) std::_Exit(98);
      // Nothing reached the phone: its end reads the close at once.
      char byte = 0;
      // recv returns 0 only when the tool closed its end without sending anything. A byte, or -1
      // because the socket is still open, exits with 97.
      if (peer >= 0 && ::recv(peer, &byte, 1, MSG_DONTWAIT) != 0) std::_Exit(97);
      // Only the stop is told, not a failure of the phone's.
      std::_Exit(err == QLatin1String("telefilo-cli: stopped.\n") ? result : 99);
    };
    // Both the exit code and the "stopped." line on standard error must match.
    EXPECT_EXIT(runStopped(), ::testing::ExitedWithCode(c.status), "telefilo-cli: stopped\\.")
        << "signal " << c.signal << (c.connects ? ", connected" : "");
  }
}

}  // namespace

// get and put leave an existing file alone unless --overwrite says otherwise;
// the skipped name is reported and the exit status says not all was done.
TEST_F(CliTest, ExistingFilesAreReplacedOnlyWithOverwrite) {
  // The phone holds a.txt and a local a.txt with different content, so each direction can show
  // whether a file was replaced.
  WriteFile(QStringLiteral("a.txt"), "from the phone");
  QTemporaryDir here;
  QFile mine(here.filePath("a.txt"));
  ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
  mine.write("edited here");
  mine.close();

  // Without --overwrite, get skips the existing local file, says why, and fails the run.
  EXPECT_EQ(Run(PortArgs({"get", "--to", here.path(), "a.txt"})), kCliPhoneFailed);
  EXPECT_EQ(ReadFileAt(here.filePath("a.txt")), "edited here");
  EXPECT_TRUE(
      err.contains("a.txt: skipped, the local folder already holds a file of that name "
                   "(--overwrite replaces it)"))
      << err.toStdString();
  ASSERT_EQ(Run(PortArgs({"get", "--to", here.path(), "--overwrite", "a.txt"})), kCliOk)
      << err.toStdString();
  EXPECT_EQ(ReadFileAt(here.filePath("a.txt")), "from the phone");

  // Reopening WriteOnly truncates the local file before new content is written.
  ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
  mine.write("sent from here");
  mine.close();
  // put likewise leaves the phone's copy alone without --overwrite.
  EXPECT_EQ(Run(PortArgs({"put", here.filePath("a.txt")})), kCliPhoneFailed);
  EXPECT_EQ(ReadFileAt(root.filePath("a.txt")), "from the phone");
  EXPECT_TRUE(
      err.contains("a.txt: skipped, the phone's folder already holds a file of that name "
                   "(--overwrite replaces it)"))
      << err.toStdString();
  ASSERT_EQ(Run(PortArgs({"put", "--overwrite", here.filePath("a.txt")})), kCliOk)
      << err.toStdString();
  EXPECT_EQ(ReadFileAt(root.filePath("a.txt")), "sent from here");

  // --overwrite belongs to get and put.
  EXPECT_EQ(Run(PortArgs({"rm", "--overwrite", "a.txt"})), kCliUsage);
}

// mkdir makes a folder in the phone's folder and nothing else: an entry of
// that name already there is reported, not entered and called made.
TEST_F(CliTest, MkdirMakesAFolderWhereTheNameIsFree) {
  // mkdir succeeds without output and works in a nested --folder.
  ASSERT_EQ(Run(PortArgs({"mkdir", "--folder", "Pictures/2005", "Summer trip"})), kCliOk)
      << err.toStdString();
  EXPECT_TRUE(QFileInfo(root.filePath("Pictures/2005/Summer trip")).isDir());
  EXPECT_TRUE(out.isEmpty()) << out.toStdString();
  EXPECT_TRUE(err.isEmpty()) << err.toStdString();
  // A dash-leading name is accepted after "--".
  ASSERT_EQ(Run(PortArgs({"mkdir", "--", "-new"})), kCliOk) << err.toStdString();
  EXPECT_TRUE(QFileInfo(root.filePath("-new")).isDir());
  EXPECT_FALSE(sim->InObexMode());

  // Every entry here is already taken, so each must be refused with one exact line. "HELLO.TXT"
  // clashes with hello.txt because the phone ignores case.
  const struct {
    QStringList args;
    const char* name;
  } taken[] = {
      {{"mkdir", "Pictures"}, "Pictures"},                  // a folder
      {{"mkdir", "hello.txt"}, "hello.txt"},                // a file
      {{"mkdir", "HELLO.TXT"}, "HELLO.TXT"},                // the phone ignores case
      {{"mkdir", "--folder", "Pictures", "2005"}, "2005"},  // in --folder
      {{"mkdir", "--folder", "Pictures/2005", "Summer trip"}, "Summer trip"},  // just made
  };
  for (const auto& c : taken) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    EXPECT_EQ(Run(PortArgs(c.args)), kCliPhoneFailed);
    EXPECT_EQ(err, QStringLiteral("telefilo-cli: %1: the phone's folder already holds an entry of "
                                  "that name.\n")
                       .arg(c.name));
  }
  // The refused mkdir left the file hello.txt as a file.
  EXPECT_TRUE(QFileInfo(root.filePath("hello.txt")).isFile());

  // A --folder the phone lacks gives the not-found message, and no folder is made anywhere.
  EXPECT_EQ(Run(PortArgs({"mkdir", "--folder", "Nowhere", "x"})), kCliPhoneFailed);
  EXPECT_TRUE(err.contains("Nowhere: " + ResponseCodeMessage(0xC4))) << err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(root.filePath("Nowhere")));
}

// A file found inside a folder being sent was never on the command line:
// its long-name message still names it and the name it would get.
TEST(CliUserTest, ALongNameQuestionNamesItsFile) {
  // Only onLine is announced to ExpectLongNames. inFolder, found in a folder being sent, must
  // still get a message with its own name and its proposed short name.
  const QString onLine = QStringLiteral("a-rather-long-name-for-a-ring-tone-file.mid");
  const QString inFolder = QStringLiteral("another \"quoted\" long name, found in a folder.jpg");
  QString err;
  QTextStream errStream(&err);
  CliUser user(errStream, false);
  user.ExpectLongNames({{onLine, ProposedUploadName(onLine)}});
  for (const QString& name : {inFolder, onLine}) {
    err.clear();
    // The answer is no, so the file is skipped; the message gives the 36-character limit and the
    // option that would send it shortened.
    EXPECT_FALSE(user.AskQuestion(TransferQuestion::TruncateLongName,
                                  LongNameQuestionText(name, ProposedUploadName(name))));
    EXPECT_EQ(err, QStringLiteral("telefilo-cli: %1: skipped, the phone takes names of up to 36 "
                                  "characters (--truncate-long-names sends it as %2)\n")
                       .arg(name, ProposedUploadName(name)));
  }
}

// get -r brings a phone folder whole, its files byte for byte with the
// phone's dates, its empty folders as folders; named files come as files.
TEST_F(CliTest, GetRecursiveBringsFoldersWhole) {
  QByteArray photo;
  for (int i = 0; i < 5000; ++i) photo.append(static_cast<char>(i * 7));
  // Each phone file gets this date, so the copies can be checked for it after get -r.
  const QDateTime taken(QDate(2005, 6, 1), QTime(12, 0, 30), Qt::UTC);
  WriteFile(QStringLiteral("Pictures/2005/a.jpg"), photo);
  // "Empty" stays empty, and "Day 2" holds only notes.txt, to check that folders arrive with and
  // without files.
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Pictures/2005/Trip/Day 2")));
  ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("Pictures/2005/Empty")));
  WriteFile(QStringLiteral("Pictures/2005/Trip/b.gif"), "a gif");
  WriteFile(QStringLiteral("Pictures/2005/Trip/Day 2/notes.txt"), "not a picture");
  for (const char* file : {"2005/a.jpg", "2005/Trip/b.gif", "2005/Trip/Day 2/notes.txt"})
    SetModified(root.filePath(QStringLiteral("Pictures/") + file), taken);
  WriteFile(QStringLiteral("Pictures/top.jpg"), "on top");
  QTemporaryDir here;

  // Without -r a folder is refused, and nothing is made.
  EXPECT_EQ(Run(PortArgs({"get", "--folder", "Pictures", "--to", here.path(), "2005"})),
            kCliPhoneFailed);
  EXPECT_TRUE(err.contains("2005: a folder; get works on files")) << err.toStdString();
  // The refusal happens before anything is made under --to.
  EXPECT_TRUE(QDir(here.path()).isEmpty());

  // Both spellings of the option must behave alike.
  for (const char* recursive : {"-r", "--recursive"}) {
    SCOPED_TRACE(recursive);
    // The previous pass's copies are removed, since existing files would be skipped.
    QDir(here.filePath("2005")).removeRecursively();
    QFile::remove(here.filePath("top.jpg"));
    // A folder and a plain file in one run: 2005 comes as a tree and top.jpg as a file.
    ASSERT_EQ(Run(PortArgs({"get", recursive, "--folder", "Pictures", "--to", here.path(), "2005",
                            "top.jpg"})),
              kCliOk)
        << err.toStdString();
    EXPECT_EQ(TreeOf(here.filePath("2005")), TreeOf(root.filePath("Pictures/2005")));
    EXPECT_TRUE(QFileInfo(here.filePath("2005/Empty")).isDir());
    EXPECT_EQ(ReadFileAt(here.filePath("top.jpg")), "on top");
    for (const char* file : {"2005/a.jpg", "2005/Trip/b.gif", "2005/Trip/Day 2/notes.txt"})
      EXPECT_EQ(QFileInfo(here.filePath(file)).lastModified(), taken) << file;
    EXPECT_FALSE(sim->InObexMode());
  }

  // What is there already stays unless --overwrite says otherwise, file by file.
  WriteAt(here.path(), "2005/Trip/b.gif", "edited here");
  // a.jpg is removed and b.gif edited, so one run shows both a skip and a fetch.
  QFile::remove(here.filePath("2005/a.jpg"));
  EXPECT_EQ(Run(PortArgs({"get", "-r", "--folder", "Pictures", "--to", here.path(), "2005"})),
            kCliPhoneFailed);
  EXPECT_TRUE(
      err.contains("b.gif: skipped, the local folder already holds a file of that name "
                   "(--overwrite replaces it)"))
      << err.toStdString();
  EXPECT_EQ(ReadFileAt(here.filePath("2005/Trip/b.gif")), "edited here");
  // A skipped file does not stop the rest of the folder from coming.
  EXPECT_EQ(ReadFileAt(here.filePath("2005/a.jpg")), photo) << "the rest still comes";
  ASSERT_EQ(Run(PortArgs(
                {"get", "-r", "--overwrite", "--folder", "Pictures", "--to", here.path(), "2005"})),
            kCliOk)
      << err.toStdString();
  EXPECT_EQ(TreeOf(here.filePath("2005")), TreeOf(root.filePath("Pictures/2005")));

  // A file the phone refuses is told by its path under --to.
  QDir(here.filePath("2005")).removeRecursively();
  // The phone refuses b.gif with answer code 0xC3. The message names the local path the file would
  // have had, and no partial file is left there.
  sim->AddFault(telefilo::sim::Fault::AnswerCode(0xC3).On(kOpGet).Named("b.gif"));
  EXPECT_EQ(Run(PortArgs({"get", "-r", "--folder", "Pictures", "--to", here.path(), "2005"})),
            kCliPhoneFailed);
  EXPECT_TRUE(err.contains("telefilo-cli: Nothing was saved as " +
                           here.filePath("2005/Trip/b.gif") + ".\n"))
      << err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(here.filePath("2005/Trip/b.gif")));
  // Files after the refused one still arrive.
  EXPECT_EQ(ReadFileAt(here.filePath("2005/Trip/Day 2/notes.txt")), "not a picture");
}

// put -r makes the local folder on the phone with its sub-folders, empty
// ones too, and sends its media files, or every plain file with --all-files;
// what the phone holds is replaced only with --overwrite.
TEST_F(CliTest, PutRecursiveSendsFoldersWhole) {
  QTemporaryDir here;
  QByteArray tone;
  // 4000 varying bytes, so a damaged transfer shows in the tree comparison.
  for (int i = 0; i < 4000; ++i) tone.append(static_cast<char>(i * 11));
  WriteAt(here.path(), "Trip/a.jpg", "a picture");
  WriteAt(here.path(), "Trip/notes.txt", "not media");
  WriteAt(here.path(), "Trip/Day 2/tone.mid", tone);
  ASSERT_TRUE(QDir(here.path()).mkpath("Trip/Day 2/Empty"));
  WriteAt(here.path(), "loose.jpg", "loose");

  // Trip and loose.jpg go into the phone's Pictures.
  ASSERT_EQ(Run(PortArgs({"put", "-r", "--folder", "Pictures", here.filePath("Trip"),
                          here.filePath("loose.jpg")})),
            kCliOk)
      << err.toStdString();
  // Without --all-files only media files go, so the expected tree is the local one without
  // notes.txt, empty folders included.
  QMap<QString, QByteArray> media = TreeOf(here.filePath("Trip"));
  media.remove("notes.txt");
  EXPECT_EQ(TreeOf(root.filePath("Pictures/Trip")), media);
  EXPECT_TRUE(QFileInfo(root.filePath("Pictures/Trip/Day 2/Empty")).isDir());
  EXPECT_EQ(ReadFileAt(root.filePath("Pictures/loose.jpg")), "loose");
  EXPECT_FALSE(sim->InObexMode());

  // Again with every file: the phone's copies stay unless --overwrite.
  WriteFile(QStringLiteral("Pictures/Trip/a.jpg"), "the phone's own");
  // A trailing slash on the local folder still sends it as "Trip".
  EXPECT_EQ(Run(PortArgs({"put", "--recursive", "--all-files", "--folder", "Pictures",
                          here.filePath("Trip/")})),
            kCliPhoneFailed);
  EXPECT_TRUE(
      err.contains("a.jpg: skipped, the phone's folder already holds a file of that name "
                   "(--overwrite replaces it)"))
      << err.toStdString();
  // The phone's own a.jpg is kept, while notes.txt, new on the phone, is sent.
  EXPECT_EQ(ReadFileAt(root.filePath("Pictures/Trip/a.jpg")), "the phone's own");
  EXPECT_EQ(ReadFileAt(root.filePath("Pictures/Trip/notes.txt")), "not media");
  ASSERT_EQ(Run(PortArgs({"put", "-r", "--all-files", "--overwrite", "--folder", "Pictures",
                          here.filePath("Trip")})),
            kCliOk)
      << err.toStdString();
  // With --all-files and --overwrite the phone's tree matches the local one exactly.
  EXPECT_EQ(TreeOf(root.filePath("Pictures/Trip")), TreeOf(here.filePath("Trip")));

  // A long name found in a folder is told by its own name, as one on the line.
  const QString longName = QStringLiteral("a-rather-long-name-for-a-ring-tone-file.mid");
  WriteAt(here.path(), "Tones/" + longName, tone);
  // Without --folder, put -r makes Tones in the phone's root. The long name inside it is skipped
  // with the same message a name on the command line gets.
  EXPECT_EQ(Run(PortArgs({"put", "-r", here.filePath("Tones")})), kCliPhoneFailed);
  EXPECT_TRUE(
      err.contains(QStringLiteral("%1: skipped, the phone takes names of up to 36 characters "
                                  "(--truncate-long-names sends it as %2)")
                       .arg(longName, ProposedUploadName(longName))))
      << err.toStdString();
  ASSERT_EQ(Run(PortArgs({"put", "-r", "--truncate-long-names", here.filePath("Tones")})), kCliOk)
      << err.toStdString();
  EXPECT_EQ(ReadFileAt(root.filePath("Tones/" + ProposedUploadName(longName))), tone);
}

// two long names from two folders that shorten to the same
// name: the second must not replace the first on the phone without
// --overwrite (within one folder the core already guards this).
TEST_F(CliTest, TwoLongNamesShortenedAlikeFromTwoFoldersDoNotReplaceEachOther) {
  QTemporaryDir here;
  ASSERT_TRUE(QDir(here.path()).mkpath("one"));
  ASSERT_TRUE(QDir(here.path()).mkpath("two"));
  // Both names run well past 36 characters. The expectation shows both shortened to the 32 a's
  // plus ".jpg", exactly 36 characters.
  const QString stem(32, QLatin1Char('a'));
  const QString first = here.filePath("one/" + stem + "_the_first_long_name.jpg");
  const QString second = here.filePath("two/" + stem + "_the_second_long_name.jpg");
  for (const auto& [path, content] : {std::pair{first, QByteArray("first")},
                                      std::pair{second, QByteArray("second")}}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  // The first one sent takes the short name. The second finds it taken and is skipped, so the run
  // fails and the phone keeps "first".
  EXPECT_EQ(Run(PortArgs({"put", "--truncate-long-names", first, second})), kCliPhoneFailed)
      << err.toStdString();
  EXPECT_EQ(ReadFileAt(root.filePath(stem + ".jpg")), "first");
}
