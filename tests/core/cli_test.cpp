#include "CliCommands.h"
#include "PhoneFixture.h"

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
       {QStringList{}, QStringList{"list"}, QStringList{"--port"}, PortArgs({"fetch"}),
        PortArgs({"list", "a", "b"}), PortArgs({"--verbose", "list"})}) {
    EXPECT_EQ(Run(args), kCliUsage) << args.join(' ').toStdString();
    EXPECT_TRUE(err.contains(QLatin1String("Usage:")));
  }
  EXPECT_EQ(Run({"--help"}), kCliOk);
  EXPECT_TRUE(out.contains(QLatin1String("telefilo-cli --port DEVICE list")));
}

}  // namespace
