#include "CliCommands.h"
#include "PhoneFixture.h"
#include "PortMapTree.h"

using namespace telefilo;

namespace {

class CliTest : public PhoneFixture {
 protected:
  void SetUp() override {
    PhoneFixture::SetUp();
    link.port.PortClose();  // the tool opens the port itself
  }

  int Run(const QStringList& args) {
    out.clear();
    err.clear();
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    return RunCli(args, outStream, errStream);
  }

  QStringList PortArgs(const QStringList& rest) {
    return QStringList{QStringLiteral("--port"), QString::fromStdString(sim->SlavePath())} + rest;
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

}  // namespace
