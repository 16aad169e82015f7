// SPDX-License-Identifier: GPL-3.0-or-later
// The udev rule installed with the program: it reads as udev reads it, and
// does to a phone's devices (and to nothing else) what it is there for.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "UdevRules.h"

namespace {

QString ReadRules() {
  QFile file(QStringLiteral(RULES_FILE));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << RULES_FILE;
  return QString::fromUtf8(file.readAll());
}

// A phone on USB: the tty of its modem interface, the interface, the device.
std::vector<UdevDevice> PhoneChain(const QString& vendor, const QString& subsystem = "tty") {
  std::vector<UdevDevice> chain;
  if (subsystem == "tty") chain.push_back({"tty", "ttyACM0", "", {{"dev", "166:0"}}});
  if (subsystem == "tty" || subsystem == "usb-interface") {
    chain.push_back({"usb", "1-1:1.0", "cdc_acm", {{"bInterfaceClass", "02"}}});
  }
  chain.push_back({"usb", "1-1", "usb", {{"idVendor", vendor}, {"idProduct", "4902"}}});
  chain.push_back({"pci", "0000:00:14.0", "xhci_hcd", {{"vendor", "0x8086"}}});
  return chain;
}

TEST(UdevRuleTest, ReadsAsUdevReadsIt) {
  const UdevFile file = ParseUdevRules(ReadRules());
  EXPECT_TRUE(file.errors.isEmpty()) << file.errors.join('\n').toStdString();
  EXPECT_GE(file.rules.size(), 3u);
}

TEST(UdevRuleTest, ReaderCatchesCommonMistakes) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"SUBSYSTEM=\"tty\", TAG+=\"uaccess\"", "SUBSYSTEM can only be matched"},
      {"ATTRS{idVendor}==\"22b8\", ENV{X}==\"1\", GOTO==\"end\"", "GOTO can only be assigned"},
      {"ATTRS{idVendor}==\"22b8\" ENV{X}=\"1\"", "cannot read"},
      {"ATTR{idVendor}==22b8", "cannot read"},
      {"ATTRS==\"22b8\"", "ATTRS needs {attribute}"},
      {"ACTION==\"add\", GOTO=\"nowhere\"", "has no LABEL after it"},
      {"SUBSYTEM==\"tty\"", "not a key udev knows"},
  };
  for (const auto& c : cases) {
    const UdevFile file = ParseUdevRules(QString::fromLatin1(c.text));
    EXPECT_TRUE(file.errors.join('\n').contains(QLatin1String(c.error)))
        << c.text << " gave: " << file.errors.join('\n').toStdString();
  }
}

TEST(UdevRuleTest, PhonesPortsAreLeftAloneAndGivenToTheSeat) {
  const UdevFile file = ParseUdevRules(ReadRules());
  const struct {
    const char* what;
    QString action;
    std::vector<UdevDevice> chain;
    bool ignoredByModemManager;
    bool forTheSeat;
  } cases[] = {
      {"the phone's modem port", "add", PhoneChain("22b8"), true, true},
      {"the same on change", "change", PhoneChain("22b8"), true, true},
      {"its interface", "add", PhoneChain("22b8", "usb-interface"), true, false},
      {"its USB device", "add", PhoneChain("22b8", "usb-device"), true, false},
      {"the port going away", "remove", PhoneChain("22b8"), false, false},
      {"another maker's modem", "add", PhoneChain("1199"), false, false},
      {"a built-in serial port",
       "add",
       {{"tty", "ttyS0", "", {}}, {"pnp", "00:05", "serial", {}}},
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const UdevOutcome outcome = EvaluateUdevRules(file, c.action, c.chain);
    EXPECT_EQ(outcome.environment.value("ID_MM_DEVICE_IGNORE") == "1", c.ignoredByModemManager);
    EXPECT_EQ(outcome.tags.contains("uaccess"), c.forTheSeat);
  }
}

TEST(UdevRuleTest, ParentKeysOfOneRuleMustMatchOneDevice) {
  // The vendor is on the USB device, the driver on the interface: a rule
  // asking for both on one device matches nothing.
  const UdevFile file = ParseUdevRules(
      "DRIVERS==\"cdc_acm\", ATTRS{idVendor}==\"22b8\", TAG+=\"both\"\n"
      "SUBSYSTEMS!=\"usb\", TAG+=\"not-usb-somewhere\"\n");
  ASSERT_TRUE(file.errors.isEmpty()) << file.errors.join('\n').toStdString();
  const UdevOutcome outcome = EvaluateUdevRules(file, "add", PhoneChain("22b8"));
  EXPECT_FALSE(outcome.tags.contains("both"));
  // A negative parent key is met by any device of the chain (the tty itself).
  EXPECT_TRUE(outcome.tags.contains("not-usb-somewhere"));
}

TEST(UdevRuleTest, SortsBeforeTheSeatRules) {
  // uaccess is acted on in 73-seat-late.rules; the modem manager reads its
  // ignore flag from 77- and 80- rules on.
  const QString name = QFileInfo(QStringLiteral(RULES_FILE)).fileName();
  EXPECT_LT(name.compare("73-seat-late.rules"), 0) << name.toStdString();
  EXPECT_TRUE(name.endsWith(".rules"));
}

TEST(UdevRuleTest, UdevadmVerifyAcceptsItWhereAvailable) {
  const QString udevadm = QStandardPaths::findExecutable("udevadm");
  if (udevadm.isEmpty()) GTEST_SKIP() << "udevadm is not installed";
  QProcess help;
  help.start(udevadm, {"verify", "--help"});
  if (!help.waitForFinished(10000) || help.exitCode() != 0) {
    GTEST_SKIP() << "this udevadm has no verify command (systemd 253 or later has)";
  }
  QProcess verify;
  verify.start(udevadm, {"verify", "--resolve-names=never", QStringLiteral(RULES_FILE)});
  ASSERT_TRUE(verify.waitForFinished(10000));
  EXPECT_EQ(verify.exitCode(), 0) << verify.readAllStandardError().toStdString()
                                  << verify.readAllStandardOutput().toStdString();
}

}  // namespace
