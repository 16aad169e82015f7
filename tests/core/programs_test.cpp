// SPDX-License-Identifier: GPL-3.0-or-later
// The programs themselves: phonesim started as a process, telefilo-cli run
// against the port it prints.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <thread>

#include "FakeBluez.h"
#include "Link.h"
#include "Pacing.h"
#include "PortMapTree.h"
#include "QtPrinters.h"
#include "RemoteNavigation.h"
#include "Session.h"
#include "SilentBus.h"

using namespace telefilo;

namespace {

// A LinkUser that keeps every message shown to it, so a test can print them on failure or check
// that none came. ProcessMessages does nothing.
class NullUser : public LinkUser {
 public:
  void ShowLinkMessage(const QString& text) override { messages.append(text); }
  void ProcessMessages() override {}
  QStringList messages;
};

class ProgramsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps references to argc and argv, so they are static and outlive it. The
    // application is made only if none exists, with new, and stays for the rest of the process.
    static int argc = 1;
    static char name[] = "programs_test";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }

  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    // The phone's folder holds Pictures with a subfolder 2005, and note.txt at its root.
    QDir(root.path()).mkpath(QStringLiteral("phone/Pictures/2005"));
    QFile file(root.filePath(QStringLiteral("phone/note.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "twelve bytes" is 12 characters, the size the listing test expects for note.txt. The QFile
    // closes when SetUp returns, before any test starts the phone.
    file.write("twelve bytes");
  }

  void TearDown() override {
    // A phone the test left running is stopped, and the in-process time scale a test may have set
    // goes back to 1.0.
    if (phone.state() != QProcess::NotRunning) {
      phone.terminate();
      phone.waitForFinished(5000);
    }
    Pacing::SetScale(1.0);
  }

  // Starts phonesim and returns the port path it printed.
  QString StartPhone(const QStringList& extra = {}) {
    // phonesim serves the phone folder given by --root and takes LinkPath for --link. Any extra
    // options follow those.
    phone.start(QStringLiteral(PHONESIM_PATH),
                QStringList{"--root", root.filePath("phone"), "--link", LinkPath()} + extra);
    EXPECT_TRUE(phone.waitForStarted(5000));
    EXPECT_TRUE(phone.waitForReadyRead(5000));
    // The first line phonesim writes is read as the port path. The waits only mark a failure, so a
    // phone that printed nothing gives an empty path.
    return QString::fromLocal8Bit(phone.readLine()).trimmed();
  }

  // The link phonesim makes to its port. The tests pass it as --port.
  QString LinkPath() const { return root.filePath(QStringLiteral("port")); }

  int RunCli(const QStringList& args, QString* out, QString* err,
             const QString& outFile = QString(), const QString& scale = QStringLiteral("0.03")) {
    QProcess cli;
    // With outFile set, standard output goes to that file, so out reads back empty.
    if (!outFile.isEmpty()) cli.setStandardOutputFile(outFile);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The time scale is 0.03 unless a test asks for another, such as "1" for real lengths.
    env.insert(QStringLiteral("TELEFILO_TIME_SCALE"), scale);
    // BlueZ is the test's own or none, never the machine's.
    env.insert(
        QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
        bluezBus.isEmpty() ? QStringLiteral("unix:path=/nonexistent/telefilo-test-bus") : bluezBus);
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(CLI_PATH), args);
    // A run that outlasts 30 s only marks a failure; its exit code is still returned.
    EXPECT_TRUE(cli.waitForFinished(30000));
    *out = QString::fromUtf8(cli.readAllStandardOutput());
    *err = QString::fromUtf8(cli.readAllStandardError());
    return cli.exitCode();
  }

  QTemporaryDir root;
  QProcess phone;
  QString bluezBus;  // the bus the programs find BlueZ on; empty: none
};

TEST_F(ProgramsTest, PhonesimServesItsFolderOnThePortItPrints) {
  const QString path = StartPhone();
  ASSERT_TRUE(path.startsWith(QLatin1String("/dev/pts/"))) << path.toStdString();
  // The link points at the pseudo-terminal path phonesim printed.
  EXPECT_EQ(QFileInfo(LinkPath()).symLinkTarget(), path);

  // This process makes the same calls the programs make: a shortened time scale, then the link's
  // port set to the link path and opened before ObexConnect.
  Pacing::SetScale(0.03);
  NullUser user;
  Link link(user);
  link.state.ListingLines.emplace();
  link.port.SetPortNum(LinkPath());
  link.port.PortOpen();
  ASSERT_EQ(ObexConnect(link), ConnectOutcome::Connected)
      << user.messages.join(" | ").toStdString();
  EXPECT_EQ(link.state.PhoneDelay, 700);
  const QList<RemoteRow> rows = RefreshRemoteList(link);
  // Two rows, the Pictures folder and note.txt. The subfolder 2005 is one level down and is not
  // listed.
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].caption, QStringLiteral("Pictures"));
  EXPECT_EQ(rows[1].caption, QStringLiteral("note.txt"));
  ObexDisconnect(link);
  link.port.PortClose();
  EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();

  phone.terminate();
  ASSERT_TRUE(phone.waitForFinished(5000));
  EXPECT_FALSE(QFileInfo::exists(LinkPath())) << "the link goes with the phone";
}

TEST_F(ProgramsTest, CliListsThePhonesFoldersInBothStyles) {
  // Each style gets a freshly started phone, which is stopped again at the end of the loop.
  for (const QStringList& style : {QStringList{}, QStringList{"--standard"}}) {
    StartPhone(style);
    QString out;
    QString err;
    ASSERT_EQ(RunCli({"--port", LinkPath(), "list", "/"}, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(out.startsWith(QLatin1String("Pictures\t"))) << out.toStdString();
    // Listing lines are tab-separated, name first and size next, so note.txt shows its 12 bytes.
    EXPECT_TRUE(out.contains(QLatin1String("\nnote.txt\t12\t"))) << out.toStdString();
    // --port is accepted after the command and its argument as well as before them.
    ASSERT_EQ(RunCli({"list", "Pictures", "--port", LinkPath()}, &out, &err), 0)
        << err.toStdString();
    EXPECT_TRUE(out.startsWith(QLatin1String("2005\t"))) << out.toStdString();
    // 2005 is the only entry in Pictures, and its line ends with the folder mark.
    EXPECT_TRUE(out.trimmed().endsWith(QLatin1String("\tfolder"))) << out.toStdString();

    EXPECT_EQ(RunCli({"list", "--port", LinkPath(), "Nowhere"}, &out, &err), 1);
    // An unknown folder exits with 1 and writes exactly this message, with its trailing newline,
    // to standard error.
    EXPECT_EQ(err, QStringLiteral("Nowhere: !!! Not found - File or folder not found !!!\n"));
    phone.terminate();
    ASSERT_TRUE(phone.waitForFinished(5000));
  }
}

TEST_F(ProgramsTest, CliListsTheFoldersOfEachMakersPhoneAndOfOneLeftInObexMode) {
  // Each option set is a separate phonesim start. The last two start the phone in OBEX mode, one
  // of them together with a maker.
  const QStringList cases[] = {
      {"--maker", "motorola"},
      {"--maker", "sonyericsson"},
      {"--maker", "ericsson"},
      {"--maker", "siemens"},
      {"--maker", "other"},
      {"--obex-mode"},
      {"--maker", "siemens", "--obex-mode"},
  };
  for (const QStringList& options : cases) {
    SCOPED_TRACE(options.join(' ').toStdString());
    StartPhone(options);
    // Twice: each run leaves the phone ready for the next.
    for (int run = 0; run < 2; ++run) {
      QString out;
      QString err;
      ASSERT_EQ(RunCli({"--port", LinkPath(), "list", "/"}, &out, &err), 0) << err.toStdString();
      EXPECT_TRUE(out.startsWith(QLatin1String("Pictures\t"))) << out.toStdString();
      // No option set writes anything to standard error.
      EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    }
    phone.terminate();
    ASSERT_TRUE(phone.waitForFinished(5000));
  }

  QProcess unknown;
  unknown.start(QStringLiteral(PHONESIM_PATH),
                {"--root", root.filePath("phone"), "--maker", "acme"});
  ASSERT_TRUE(unknown.waitForFinished(5000));
  // An unknown maker is refused: phonesim exits with 2 and names the option on standard error.
  EXPECT_EQ(unknown.exitCode(), 2);
  EXPECT_TRUE(unknown.readAllStandardError().contains("--maker takes"));
}

TEST_F(ProgramsTest, CliStopsOnSigintAndSigtermWithTheShellsStatus) {
  // A slow line at real lengths, so the signal lands while the tool works.
  StartPhone({"--trickle", "2"});
  struct Case {
    int signal;
    int afterMs;
    int status;
  } cases[] = {{SIGINT, 1800, 130}, {SIGTERM, 300, 143}};
  for (const Case& c : cases) {
    QProcess cli;
    cli.start(QStringLiteral(CLI_PATH), {"--port", LinkPath(), "list"});
    ASSERT_TRUE(cli.waitForStarted(5000));
    // This run sets no TELEFILO_TIME_SCALE, so the signal comes 1800 ms or 300 ms into a run at
    // the inherited pace.
    std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
    QElapsedTimer clock;
    clock.start();
    ::kill(static_cast<pid_t>(cli.processId()), c.signal);
    ASSERT_TRUE(cli.waitForFinished(15000));
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), c.status) << cli.readAllStandardError().toStdString();
    // The phone was told DISCONNECT: the next run finds it in command mode.
    QString out;
    QString err;
    // The follow-up run uses scale 1 and must succeed.
    EXPECT_EQ(RunCli({"--port", LinkPath(), "list"}, &out, &err, QString(), QStringLiteral("1")), 0)
        << err.toStdString();
  }
}

TEST_F(ProgramsTest, CliGetStoppedInTheMiddleOfAnAnswerCancelsWithoutAFalseFault) {
  // Each packet takes about 2 s on this line, so the signal lands while the
  // rest of an answer is on its way.
  QFile big(root.filePath(QStringLiteral("phone/big.bin")));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // 30000 bytes in packets of at most 2048 bytes need at least 15 packets, so the download goes on
  // well past the 500 ms wait below.
  big.write(QByteArray(30000, 'b'));
  big.close();
  StartPhone({"--trickle", "1", "--max-packet", "2048"});
  QTemporaryDir here;
  QProcess cli;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TELEFILO_TIME_SCALE"), QStringLiteral("0.03"));
  cli.setProcessEnvironment(env);
  cli.start(QStringLiteral(CLI_PATH),
            {"--port", LinkPath(), "get", "--to", here.path(), "big.bin"});
  ASSERT_TRUE(cli.waitForStarted(5000));
  // The download has begun once its temporary file is there.
  QElapsedTimer clock;
  clock.start();
  // Hidden files count too. After 10 s the loop gives up and the signal is sent anyway.
  while (QDir(here.path()).entryList(QDir::Files | QDir::Hidden).isEmpty() &&
         clock.elapsed() < 10000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
  ASSERT_TRUE(cli.waitForFinished(15000));
  // 128 plus 2 for SIGINT.
  EXPECT_EQ(cli.exitCode(), 130);
  // The Cancel is no fault of the phone's: only the stop is reported, and
  // that the file was not saved.
  EXPECT_EQ(
      QString::fromUtf8(cli.readAllStandardError()),
      QStringLiteral("telefilo-cli: Nothing was saved as %1/big.bin.\ntelefilo-cli: stopped.\n")
          .arg(QDir(here.path()).canonicalPath()));
  // The temporary file was removed, and no big.bin was left behind.
  EXPECT_EQ(QDir(here.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
  QString out;
  QString err;
  // The phone still answers a new run afterwards.
  EXPECT_EQ(RunCli({"--port", LinkPath(), "list"}, &out, &err), 0) << err.toStdString();
}

TEST_F(ProgramsTest, CliPortsOnTheirStreamsAndOutputThatCannotBeWritten) {
  PortMapTree tree;
  // --sys and --dev point ports at the tree's folders.
  const QStringList ports = {"ports", "--sys", tree.Sys(), "--dev", tree.Dev()};
  QString out;
  QString err;
  // None found: said on standard error, standard output stays empty.
  ASSERT_EQ(RunCli(ports, &out, &err), 0) << err.toStdString();
  EXPECT_EQ(out, QString());
  EXPECT_TRUE(err.contains(QLatin1String("no USB or Bluetooth modem port found")))
      << err.toStdString();
  ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
  ASSERT_EQ(RunCli(ports, &out, &err), 0) << err.toStdString();
  // Each line is the node path, a tab, and the port's kind.
  EXPECT_EQ(out, tree.Node("ttyACM0") + "\tUSB modem\n");
  EXPECT_EQ(err, QString());
  ASSERT_EQ(RunCli({"--version"}, &out, &err), 0);
  EXPECT_TRUE(out.startsWith(QLatin1String("telefilo-cli "))) << out.toStdString();
  // Every write to /dev/full fails, so the tool cannot write its output and exits with 4.
  EXPECT_EQ(RunCli(ports, &out, &err, QStringLiteral("/dev/full")), 4);
  EXPECT_TRUE(err.contains(QLatin1String("cannot write the output"))) << err.toStdString();
}

TEST_F(ProgramsTest, CliListIntoAClosedPipeEndsWithTheOutputStatusAndDisconnects) {
  StartPhone();
  int ends[2];
  // O_CLOEXEC keeps both raw ends out of the child. The child gets the write end only as its
  // standard output, reached by path through /proc/self/fd.
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  QProcess cli;
  cli.setStandardOutputFile(QStringLiteral("/proc/self/fd/%1").arg(ends[1]));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TELEFILO_TIME_SCALE"), QStringLiteral("0.03"));
  cli.setProcessEnvironment(env);
  cli.start(QStringLiteral(CLI_PATH), {"--port", LinkPath(), "list", "/"});
  ASSERT_TRUE(cli.waitForStarted(5000));
  // The reader goes away before the listing comes (list | head -0).
  close(ends[0]);
  // With both ends closed here, no reader is left for the child's output.
  close(ends[1]);
  ASSERT_TRUE(cli.waitForFinished(30000));
  EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
  // The same status 4 as with /dev/full, and a normal exit, so a pipe with no reader does not kill
  // the tool.
  EXPECT_EQ(cli.exitCode(), 4);
  EXPECT_TRUE(QString::fromUtf8(cli.readAllStandardError())
                  .contains(QLatin1String("cannot write the output")));
  // The session was ended: the next run finds the phone in command mode.
  QString out;
  QString err;
  // The next list succeeds, so the phone was left ready for it.
  ASSERT_EQ(RunCli({"--port", LinkPath(), "list", "/"}, &out, &err), 0) << err.toStdString();
  EXPECT_TRUE(out.startsWith(QLatin1String("Pictures\t"))) << out.toStdString();
}

TEST_F(ProgramsTest, CliPutsAndGetsAFileByteIdentical) {
  StartPhone();
  QTemporaryDir here;
  QByteArray content;
  // i * 11 taken as a byte runs through all 256 values in its first 256 steps, because 11 is odd.
  // The 7000 bytes therefore hold every byte value many times.
  for (int i = 0; i < 7000; ++i) content.append(static_cast<char>(i * 11));
  QFile source(here.filePath("tone.mid"));
  ASSERT_TRUE(source.open(QIODevice::WriteOnly));
  source.write(content);
  source.close();

  QString out;
  QString err;
  ASSERT_EQ(
      RunCli({"--port", LinkPath(), "put", "--folder", "Pictures", source.fileName()}, &out, &err),
      0)
      << err.toStdString();
  QDir(here.path()).mkdir("back");
  // The file comes back into a separate folder, so the source is not overwritten.
  ASSERT_EQ(RunCli({"--port", LinkPath(), "get", "--folder", "Pictures", "--to",
                    here.filePath("back"), "tone.mid"},
                   &out, &err),
            0)
      << err.toStdString();
  QFile back(here.filePath("back/tone.mid"));
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_EQ(back.readAll(), content);
  EXPECT_TRUE(err.isEmpty()) << "no progress line when standard error is no terminal";
}

}  // namespace

namespace {

TEST_F(ProgramsTest, CliPortsListsPairedPhonesAndRefusesABadBluetoothPort) {
  QString out;
  QString err;
  // A Bluetooth port that names no phone: a port error before anything is sent.
  EXPECT_EQ(RunCli({"--port", "bt:00:11:22:33:44", "list"}, &out, &err), 3);
  EXPECT_TRUE(err.contains(QLatin1String("names no Bluetooth phone"))) << err.toStdString();
  EXPECT_EQ(RunCli({"--port", "bt:00:11:22:33:44:55/31", "list"}, &out, &err), 3);

  // The test is skipped, not failed, when the fake BlueZ cannot run here. The port checks above
  // need no bus and have already run.
  if (const QString missing = FakeBluez::Missing(); !missing.isEmpty())
    GTEST_SKIP() << "No fake BlueZ: " << missing.toStdString();
  FakeBluez bluez;
  ASSERT_TRUE(bluez.StartBus());
  ASSERT_TRUE(bluez.StartBluez());
  ASSERT_FALSE(bluez.AddAdapter(QStringLiteral("hci0")).isEmpty());
  // The phone's name holds a tab, and the output shows it as a space. Only this device has a
  // service UUID; the headset has none and is not listed.
  bluez.AddPhone(QStringLiteral("00:11:22:33:44:55"), QStringLiteral("V3\tphone"),
                 {FakeBluez::Uuid("1106")});
  bluez.AddDevice(QStringLiteral("00:11:22:33:44:66"), QStringLiteral("Headset"));
  // RunCli now points the CLI's system bus at this fake.
  bluezBus = bluez.Address();
  PortMapTree tree;
  ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
  ASSERT_EQ(RunCli({"ports", "--sys", tree.Sys(), "--dev", tree.Dev()}, &out, &err), 0)
      << err.toStdString();
  // The USB modem is listed first, then the paired phone.
  EXPECT_EQ(out,
            tree.Node("ttyACM0") +
                "\tUSB modem\nbt:00:11:22:33:44:55\tBluetooth: V3 phone (00:11:22:33:44:55)\n");
  EXPECT_EQ(err, QString());
}

// A system bus whose daemon hangs: ports lists the modem ports after the
// bound for BlueZ's answer, and a command without --port goes on to them.
TEST_F(ProgramsTest, CliGivesUpABusThatNeverAnswers) {
  SilentBus bus;
  ASSERT_TRUE(bus.IsListening());
  // The CLI is pointed at a bus that never answers.
  bluezBus = bus.Address();
  PortMapTree tree;
  ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
  QString out;
  QString err;
  EXPECT_EQ(RunCli({"ports", "--sys", tree.Sys(), "--dev", tree.Dev()}, &out, &err), 0)
      << err.toStdString();
  // The modem is still listed, however the bus wait ends.
  EXPECT_EQ(out, tree.Node("ttyACM0") + "\tUSB modem\n");
  PortMapTree empty;
  EXPECT_EQ(RunCli({"ports", "--sys", empty.Sys(), "--dev", empty.Dev()}, &out, &err), 0);
  // On an empty tree with no answer from the bus, standard error says no paired phone was found.
  EXPECT_TRUE(err.contains(QLatin1String("no paired Bluetooth phone"))) << err.toStdString();
  // Without --port and with nothing found, list exits with 3, the same code as a bad Bluetooth
  // port.
  EXPECT_EQ(RunCli({"list", "--sys", empty.Sys(), "--dev", empty.Dev()}, &out, &err), 3);
}

}  // namespace
