// SPDX-License-Identifier: GPL-3.0-or-later
// The port map read from a sysfs-like tree, and the port list text made
// from its values.
#include <gtest/gtest.h>

#include "MotorolaPortsNotifier.h"
#include "PortMap.h"
#include "PortMapTree.h"
#include "QtPrinters.h"

using namespace telefilo;

namespace telefilo {
// gtest finds this printer by argument-dependent lookup, which is why it sits in namespace
// telefilo; failure messages then show each value as name=data.
void PrintTo(const PortMapValue& value, std::ostream* os) {
  *os << value.name.toStdString() << '=' << value.data.toStdString();
}
}  // namespace telefilo

namespace {

TEST(PortMapTest, EveryPortOfTheTtyClassIsOneValueInNameOrder) {
  PortMapTree tree;
  ASSERT_TRUE(tree.ok());
  ASSERT_TRUE(tree.AddTty("ttyACM10", "cdc_acm"));
  ASSERT_TRUE(tree.AddTty("ttyACM2", "cdc_acm"));
  ASSERT_TRUE(tree.AddTty("ttyS1", "serial8250"));
  ASSERT_TRUE(tree.AddTty("ttyS0", "serial8250"));
  ASSERT_TRUE(tree.AddTty("ttyUSB0", "ftdi_sio"));  // a USB-serial adapter
  ASSERT_TRUE(tree.AddTty("rfcomm3", "", false));   // Bluetooth: no driver link
  ASSERT_TRUE(tree.AddTty("tty1", "", false));      // a virtual console
  ASSERT_TRUE(tree.AddTty("ptmx", "", false));
  ASSERT_TRUE(tree.AddTty("ttyXR0", ""));  // a device without a driver link
  // Every tty gets a node here, so any tty missing from the result is left out because of its
  // class entry or driver, never because its node is missing as in the next test.
  for (const char* tty :
       {"ttyACM10", "ttyACM2", "ttyS1", "ttyS0", "ttyUSB0", "rfcomm3", "tty1", "ptmx", "ttyXR0"})
    ASSERT_TRUE(tree.AddNode(tty, "/nowhere"));

  const PortMap map(tree.Roots());
  ASSERT_TRUE(map.IsOpen());
  const auto values = map.Values();
  ASSERT_TRUE(values.has_value());
  // Values follow the TtyNameLess order of the tty names: rfcomm3, ttyACM2, ttyACM10, ttyS0,
  // ttyS1, ttyUSB0, ttyXR0. rfcomm3 keeps its own number as BthModem3. The ACM ports are numbered
  // by position instead, so ttyACM2 becomes USBSER000 and ttyACM10 becomes USBSER001. The other
  // four take Serial0 to Serial3 in turn, while tty1 and ptmx do not appear.
  const QList<PortMapValue> expected = {
      {"\\Device\\BthModem3", tree.Node("rfcomm3")},  {"\\Device\\USBSER000", tree.Node("ttyACM2")},
      {"\\Device\\USBSER001", tree.Node("ttyACM10")}, {"\\Device\\Serial0", tree.Node("ttyS0")},
      {"\\Device\\Serial1", tree.Node("ttyS1")},      {"\\Device\\Serial2", tree.Node("ttyUSB0")},
      {"\\Device\\Serial3", tree.Node("ttyXR0")},
  };
  EXPECT_EQ(*values, expected);

  // Only the modems are listed, in the map's order.
  QString text;
  // ScanModemPorts keeps only the BthModem and USBSER names and upper-cases them. It joins the
  // name=node pairs with CRLF and puts no line break after the last pair.
  ScanModemPorts(map, text);
  EXPECT_EQ(text, QStringLiteral("\\DEVICE\\BTHMODEM3=%1\r\n"
                                 "\\DEVICE\\USBSER000=%2\r\n"
                                 "\\DEVICE\\USBSER001=%3")
                      .arg(tree.Node("rfcomm3"), tree.Node("ttyACM2"), tree.Node("ttyACM10")));
}

TEST(PortMapTest, ATtyWithoutItsNodeIsLeftOut) {
  // Unplugging, the kernel deletes the node before the tty leaves the class.
  PortMapTree tree;
  ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
  ASSERT_TRUE(tree.Plug("ttyACM1", "/nowhere"));
  ASSERT_TRUE(tree.AddTty("rfcomm0", "", false));
  // Only ttyACM0's node goes; its tty entry stays, yet the port is dropped and ttyACM1 moves up to
  // USBSER000. rfcomm0 never had a node and is dropped too.
  ASSERT_TRUE(QFile::remove(tree.Node("ttyACM0")));

  const auto values = PortMap(tree.Roots()).Values();
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(*values, QList<PortMapValue>({{"\\Device\\USBSER000", tree.Node("ttyACM1")}}));
}

TEST(PortMapTest, TtyNamesSortByLettersThenNumber) {
  QStringList names = {"ttyACM10", "ttyS0", "ttyACM2", "rfcomm0", "ttyACM", "ttyACM002", "ttyACM1"};
  // Names compare by their letters first, then by the number after them as a value. So rfcomm
  // sorts before tty, bare ttyACM before every numbered one, and ttyACM10 after ttyACM2 because 10
  // > 2. ttyACM002 and ttyACM2 both have the value 2; std::sort is not stable, so their order here
  // must come from TtyNameLess itself.
  std::sort(names.begin(), names.end(), TtyNameLess);
  EXPECT_EQ(names, QStringList({"rfcomm0", "ttyACM", "ttyACM1", "ttyACM002", "ttyACM2", "ttyACM10",
                                "ttyS0"}));
}

TEST(PortMapTest, ATtyWhoseDriverCannotBeReadIsLeftOut) {
  PortMapTree tree;
  ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
  ASSERT_TRUE(tree.AddTty("ttyACM1", ""));
  // A device link that loops: neither it nor the driver behind it can be read.
  const QString device = tree.TtyFolder() + "/ttyACM1/device";
  ASSERT_TRUE(QDir(device).removeRecursively());
  // Giving QFile::link the same path as link and target makes a symlink to itself, so following it
  // fails with a loop. The test checks that one unreadable tty drops only itself and the rest of
  // the map is still read.
  ASSERT_TRUE(QFile::link(device, device));
  ASSERT_TRUE(tree.Plug("ttyACM2", "/nowhere"));

  const auto values = PortMap(tree.Roots()).Values();
  ASSERT_TRUE(values.has_value());
  ASSERT_EQ(values->size(), 2);
  EXPECT_EQ(values->at(0).data, tree.Node("ttyACM0"));
  EXPECT_EQ(values->at(1).data, tree.Node("ttyACM2"));
}

TEST(PortMapTest, AMapThatCannotBeReadLeavesTheTextAsItWas) {
  PortMapTree tree;
  // The roots are the sys root and the dev root, in that order. With no tty class under a sys
  // root, the map fails to open with ENOENT.
  const PortMap missing({tree.Sys() + "/nothing", tree.Dev()});
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.OpenError(), ENOENT);
  EXPECT_FALSE(missing.Values().has_value());
  QString text = QStringLiteral("before");
  // A map that cannot be read gives no values, and ScanModemPorts then leaves the text untouched
  // instead of clearing it.
  ScanModemPorts(missing, text);
  EXPECT_EQ(text, QStringLiteral("before"));

  // An empty map is read: the empty text.
  ScanModemPorts(PortMap(tree.Roots()), text);
  // For a readable map the text is replaced, not appended to, so the earlier "before" is gone.
  EXPECT_EQ(text, QString());
}

// One row of the parameterized test: a label that also names the generated test, the values fed
// in, and the exact text expected.
struct ListCase {
  const char* what;
  QList<PortMapValue> values;
  QString text;
};

class PortListTextTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(PortListTextTest, ListsTheModemsByName) {
  // ModemPortListText works on the values alone, with no map, so each case pins down one rule of
  // the text.
  EXPECT_EQ(ModemPortListText(GetParam().values), GetParam().text);
}

// A name is tested once for each word, ignoring ASCII case, so a name holding both words is
// written twice in a row. Values keep their input order, and only the name is upper-cased while
// the data stays as stored. A name whose s is the long s does not match USBSER and is dropped, and
// é stays unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortListTextTest,
    ::testing::Values(ListCase{"none", {}, ""},
                      ListCase{"no modem", {{"\\Device\\Serial0", "/dev/ttyS0"}}, ""},
                      ListCase{"one, no line break after it",
                               {{"\\Device\\USBSER000", "/dev/ttyACM0"}},
                               "\\DEVICE\\USBSER000=/dev/ttyACM0"},
                      ListCase{
                          "order kept, other ports left out",
                          {{"\\Device\\USBSER001", "/dev/ttyACM1"},
                           {"\\Device\\Serial0", "/dev/ttyS0"},
                           {"\\Device\\BthModem0", "/dev/rfcomm0"},
                           {"\\Device\\USBSER000", "/dev/ttyACM0"}},
                          "\\DEVICE\\USBSER001=/dev/ttyACM1\r\n\\DEVICE\\BTHMODEM0=/dev/rfcomm0\r\n"
                          "\\DEVICE\\USBSER000=/dev/ttyACM0"},
                      ListCase{"lower case matches, the data is kept as stored",
                               {{"\\device\\usbser7", "/dev/Phone"}},
                               "\\DEVICE\\USBSER7=/dev/Phone"},
                      ListCase{"both words: listed twice",
                               {{"UsbSer-BthModem", "/dev/x"}},
                               "USBSER-BTHMODEM=/dev/x\r\nUSBSER-BTHMODEM=/dev/x"},
                      // Only a to z change: the long s does not become an S.
                      ListCase{"only ASCII letters are upper-cased",
                               {{QStringLiteral("usb\u017Fer \u00e9"), "/dev/a"},
                                {QStringLiteral("bthmodem \u00e9"), "/dev/b"}},
                               QStringLiteral("BTHMODEM \u00e9=/dev/b")}),
    [](const ::testing::TestParamInfo<ListCase>& info) {
      std::string name;
      // gtest allows only letters, digits and underscores in parameter names, so every other
      // character of the label becomes an underscore, as "no modem" becomes no_modem.
      for (const char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

TEST(PortListTest, ParsesNamesAndDevices) {
  // Lines split at CRLF and each line splits at its first '=' only, so a device path that holds
  // '=' stays whole, as /dev/a=b does here.
  const QList<ModemPort> ports =
      ParsePortList(QStringLiteral("\\DEVICE\\USBSER000=/dev/a=b\r\n\\DEVICE\\BTHMODEM0=/dev/c"));
  ASSERT_EQ(ports.size(), 2);
  EXPECT_EQ(ports[0].name, QStringLiteral("\\DEVICE\\USBSER000"));
  EXPECT_EQ(ports[0].device, QStringLiteral("/dev/a=b"));
  EXPECT_EQ(ports[1].device, QStringLiteral("/dev/c"));
  // Empty text parses to no ports, not to one empty port.
  EXPECT_TRUE(ParsePortList(QString()).isEmpty());
}

}  // namespace
