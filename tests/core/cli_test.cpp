#include "CliCommands.h"
#include "CliEscape.h"
#include "HostileNames.h"
#include "PhoneFixture.h"
#include "PortMapTree.h"
#include "TransferRequests.h"

using namespace telefilo;

namespace {

class CliTest : public PhoneFixture {
 protected:
  void SetUp() override {
    PhoneFixture::SetUp();
    link.port.PortClose();  // the tool opens the port itself
  }

  int Run(const QStringList& args, bool progressLine = false) {
    out.clear();
    err.clear();
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    return RunCli(args, outStream, errStream, progressLine);
  }

  QStringList PortArgs(const QStringList& rest) {
    return QStringList{QStringLiteral("--port"), QString::fromStdString(sim->SlavePath())} + rest;
  }

  QByteArray ReadFileAt(const QString& path) const {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  QString out;
  QString err;
};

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

    ASSERT_EQ(Run(PortArgs({"list", "Pictures"})), kCliOk) << err.toStdString();
    EXPECT_TRUE(out.startsWith(QLatin1String("2005\t"))) << out.toStdString();
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_FALSE(sim->InObexMode()) << "the tool disconnects";
  }
}

TEST_F(CliTest, ExitStatusTellsWhatWentWrong) {
  EXPECT_EQ(Run(PortArgs({"list", "Nowhere"})), kCliPhoneFailed);
  EXPECT_TRUE(err.contains(ResponseCodeMessage(0xC4))) << err.toStdString();
  EXPECT_FALSE(sim->InObexMode());

  EXPECT_EQ(Run({"--port", "/dev/telefilo-missing", "list"}), kCliPortError);
  EXPECT_TRUE(err.contains(QLatin1String("does not exist"))) << err.toStdString();

  for (const QStringList& args :
       {QStringList{}, QStringList{"--sys"}, QStringList{"--port"}, PortArgs({"fetch"}),
        PortArgs({"list", "a", "b"}), PortArgs({"--verbose", "list"}), QStringList{"ports", "x"}}) {
    EXPECT_EQ(Run(args), kCliUsage) << args.join(' ').toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("Usage:")));
  }
  EXPECT_EQ(Run({"--help"}), kCliOk);
  EXPECT_TRUE(out.contains(QLatin1String("telefilo-cli [--port DEVICE] list")));
}

TEST_F(CliTest, PortsListsTheModemPortsOfTheMap) {
  PortMapTree tree;
  const QStringList roots = {"--sys", tree.Sys(), "--dev=" + tree.Dev()};
  ASSERT_EQ(Run(QStringList{"ports"} + roots), kCliOk) << err.toStdString();
  EXPECT_EQ(out, QString()) << "none: nothing printed, still a success";

  ASSERT_TRUE(tree.Plug("ttyACM10", "/nowhere"));
  ASSERT_TRUE(tree.Plug("ttyACM2", "/nowhere"));
  ASSERT_TRUE(tree.AddTty("ttyS0", "serial8250"));
  ASSERT_TRUE(tree.AddTty("rfcomm1", "", false));
  ASSERT_TRUE(tree.AddNode("rfcomm1", "/nowhere"));
  ASSERT_EQ(Run(roots + QStringList{"ports"}), kCliOk) << err.toStdString();
  EXPECT_EQ(out, QStringLiteral("\\DEVICE\\BTHMODEM1\t%1\n"
                                "\\DEVICE\\USBSER000\t%2\n"
                                "\\DEVICE\\USBSER001\t%3\n")
                     .arg(tree.Node("rfcomm1"), tree.Node("ttyACM2"), tree.Node("ttyACM10")));
  EXPECT_TRUE(err.isEmpty()) << err.toStdString();

  EXPECT_EQ(Run({"ports", "--sys", tree.Sys() + "/missing"}), kCliPortError);
  EXPECT_TRUE(err.contains(tree.Sys() + "/missing/class/tty")) << err.toStdString();
}

TEST_F(CliTest, WithoutAPortTheFirstListedOneIsUsed) {
  PortMapTree tree;
  const QStringList roots = {"--sys", tree.Sys(), "--dev", tree.Dev()};
  EXPECT_EQ(Run(roots + QStringList{"list"}), kCliPortError);
  EXPECT_TRUE(err.contains(QLatin1String("no USB or Bluetooth modem port found")))
      << err.toStdString();
  EXPECT_TRUE(err.contains(QLatin1String("--port"))) << "says how to name one";
  EXPECT_FALSE(sim->InObexMode());

  ASSERT_TRUE(tree.Plug("ttyACM0", QString::fromStdString(sim->SlavePath())));
  ASSERT_TRUE(tree.Plug("ttyACM1", "/nowhere"));
  ASSERT_EQ(Run(roots + QStringList{"list", "Pictures"}), kCliOk) << err.toStdString();
  EXPECT_TRUE(out.startsWith(QLatin1String("2005\t"))) << out.toStdString();
  EXPECT_TRUE(err.contains(tree.Node("ttyACM0"))) << err.toStdString();
}

TEST_F(CliTest, GetPutAndRmMoveFilesInBothServerStyles) {
  QByteArray photo;
  for (int i = 0; i < 9000; ++i) photo.append(static_cast<char>(i * 13));
  WriteFile(QStringLiteral("Pictures/photo.jpg"), photo);
  QTemporaryDir here;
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
    EXPECT_EQ(ReadFileAt(root.filePath("Ring tones/" + shortName)), photo.left(3000));

    EXPECT_EQ(Run(PortArgs({"rm", "--folder", "Ring tones", "photo.jpg", shortName})), kCliOk)
        << err.toStdString();
    EXPECT_TRUE(QDir(root.filePath("Ring tones")).isEmpty());
    EXPECT_EQ(Run(PortArgs({"rm", "photo.jpg"})), kCliPhoneFailed);
    EXPECT_TRUE(err.contains(ResponseCodeMessage(0xC4))) << err.toStdString();
    EXPECT_FALSE(sim->InObexMode());
  }
}

TEST_F(CliTest, TransferCommandsCheckTheirArgumentsBeforeTheyConnect) {
  for (const QStringList& args :
       {PortArgs({"get"}), PortArgs({"get", "--to", "/nonexistent/folder", "a.jpg"}),
        PortArgs({"put"}), PortArgs({"rm"}), PortArgs({"get", "--bogus", "a.jpg"})}) {
    EXPECT_EQ(Run(args), kCliUsage) << args.join(' ').toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("Usage:"))) << err.toStdString();
  }
  EXPECT_TRUE(sim->ReceivedAtCommands().empty());
  EXPECT_EQ(Run(PortArgs({"get", "--help"})), kCliOk);
  EXPECT_TRUE(out.contains(QLatin1String("--truncate-long-names")));
}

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
  Bytes answer = ToBytes({0x90, 0, 0, 0x48, 0, 0});
  answer.insert(answer.end(), listing.begin(), listing.end());
  WriteU16(answer.data() + 1, static_cast<uint16_t>(answer.size()));
  WriteU16(answer.data() + 4, static_cast<uint16_t>(listing.size() + 3));
  sim->AddFault(telefilo::sim::Fault::Raw(answer).On(kOpGet));
  sim->AddFault(telefilo::sim::Fault::Raw(ToBytes({0xA0, 0x00, 0x03})).On(kOpGet));

  ASSERT_EQ(Run(PortArgs({"list"})), kCliOk) << err.toStdString();
  const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4) << out.toStdString();
  for (const QString& line : lines) {
    EXPECT_EQ(line.count(QLatin1Char('\t')), 3) << line.toStdString();
  }
  EXPECT_EQ(lines[0], QStringLiteral("tab\\there\t1\t.. ::\t"));
  EXPECT_EQ(lines[1], QStringLiteral("line\\nbreak\\r\t2\t.. ::\t"));
  EXPECT_EQ(lines[2], QStringLiteral("back\\\\slash\t3\t.. ::\t"));
  EXPECT_EQ(lines[3], QStringLiteral("raw tab\t4\t.. ::\t"));
}

// The control characters of `text` that a terminal would obey, in hex;
// `allowed` are those the output itself is made of.
std::string ControlCharactersIn(const QString& text, const QString& allowed) {
  std::string found;
  for (QChar c : text) {
    if ((c.unicode() < 0x20 || c.unicode() == 0x7F) && !allowed.contains(c))
      found += QString::number(c.unicode(), 16).toStdString() + " ";
  }
  return found;
}

TEST_F(CliTest, NamesReachTheTerminalWithTheirControlCharactersEscaped) {
  QTemporaryDir here;
  QList<std::pair<QString, qint64>> listed;
  QStringList fetched;  // a "/" keeps "<b>x</b>.jpg" from being a file
  for (const HostileName& hostile : HostileNames()) {
    listed.append({hostile.name, 5});
    if (hostile.name.contains(QLatin1Char('/'))) continue;
    fetched.append(hostile.name);
    WriteFile(hostile.name, "12345");
    QFile tooLong(here.filePath(hostile.name + QString(40, QLatin1Char('-'))));
    ASSERT_TRUE(tooLong.open(QIODevice::WriteOnly));
  }
  // The phone writes control characters as character references.
  const auto listHostileNames = [&] {
    for (const Bytes& answer : ListingAnswers(listed))
      sim->AddFault(telefilo::sim::Fault::Raw(answer).On(kOpGet));
  };

  listHostileNames();
  ASSERT_EQ(Run(PortArgs({"list"})), kCliOk) << err.toStdString();
  QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QStringList expectedLines;
  for (const HostileName& hostile : HostileNames())
    expectedLines.append(hostile.cliText + "\t5\t05.03.2024 10:00:00\t");
  lines.sort();
  expectedLines.sort();
  EXPECT_EQ(lines, expectedLines);
  EXPECT_EQ(ControlCharactersIn(out, "\t\n"), "");

  // The progress line names each file; its own CR and erase-to-end-of-line
  // are the only controls on it.
  listHostileNames();
  ASSERT_EQ(Run(PortArgs(QStringList{"get", "--to", here.path()} + fetched), true), kCliOk)
      << err.toStdString();
  for (const HostileName& hostile : HostileNames()) {
    if (!fetched.contains(hostile.name)) continue;
    EXPECT_TRUE(err.contains("\r" + hostile.cliText + "  5 / 5 bytes")) << hostile.what;
    EXPECT_EQ(ReadFileAt(QDir(here.path()).filePath(hostile.name)), "12345") << hostile.what;
  }
  EXPECT_EQ(ControlCharactersIn(QString(err).remove("\x1b[K"), "\r\n"), "");

  // Messages: the core's (a name that cannot be a local file), the tool's own
  // (a name too long for the phone) and a usage error.
  QStringList unsafe, tooLong;
  for (const QString& name : fetched) {
    unsafe.append("x/" + name);
    tooLong.append(here.filePath(name + QString(40, QLatin1Char('-'))));
  }
  for (const QStringList& args :
       {QStringList{"get", "--to", here.path()} + unsafe, QStringList{"put"} + tooLong}) {
    EXPECT_EQ(Run(PortArgs(args)), kCliPhoneFailed) << err.toStdString();
    for (const HostileName& hostile : HostileNames()) {
      if (fetched.contains(hostile.name)) {
        EXPECT_TRUE(err.contains(hostile.cliText)) << hostile.what << ": " << err.toStdString();
      }
    }
    EXPECT_EQ(ControlCharactersIn(err, "\n"), "") << args.first().toStdString();
  }
  for (const HostileName& hostile : HostileNames()) {
    EXPECT_EQ(Run(PortArgs({"get", "--to", "/nonexistent/" + hostile.name, "a.jpg"})), kCliUsage);
    EXPECT_TRUE(err.contains("/nonexistent/" + hostile.cliText + " is no folder."))
        << err.toStdString();
    EXPECT_EQ(ControlCharactersIn(err, "\n"), "") << hostile.what;
  }
}

TEST_F(CliTest, PhoneThatGoesAwayEndsWithThePortStatus) {
  sim->AddFault(telefilo::sim::Fault::HangUp(5).On(kOpGet));
  EXPECT_EQ(Run(PortArgs({"list"})), kCliPortError);
  EXPECT_TRUE(err.contains(QLatin1String("is gone"))) << err.toStdString();
}

}  // namespace
