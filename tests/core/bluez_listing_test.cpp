// SPDX-License-Identifier: GPL-3.0-or-later
// BlueZ's paired phones over real D-Bus: a private bus with a fake BlueZ.
#include <gtest/gtest.h>

#include "BluetoothPhones.h"
#include "BusProbe.h"
#include "FakeBluez.h"
#include "Pacing.h"
#include "QtPrinters.h"
#include "RunEventsUntil.h"
#include "SilentBus.h"

namespace {

using telefilo::BluetoothPhone;
using telefilo::BluetoothPhoneWatcher;

const QString kFileTransfer = FakeBluez::Uuid("1106");
const QString kDialUp = FakeBluez::Uuid("1103");
const QString kSerial = FakeBluez::Uuid("1101");
const QString kObjectPush = FakeBluez::Uuid("1105");
const QString kHandsFree = FakeBluez::Uuid("111e");

// Every list a watcher told.
struct Told {
  explicit Told(BluetoothPhoneWatcher& watcher) {
    QObject::connect(&watcher, &BluetoothPhoneWatcher::PhonesChanged,
                     [this](const QList<BluetoothPhone>& phones) { lists.append(phones); });
  }
  QList<QList<BluetoothPhone>> lists;
};

QStringList Entries(const QList<BluetoothPhone>& phones) {
  QStringList entries;
  for (const BluetoothPhone& phone : phones) entries.append(telefilo::BluetoothEntryText(phone));
  return entries;
}

class BluezListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const QString missing = FakeBluez::Missing(); !missing.isEmpty())
      GTEST_SKIP() << "No fake BlueZ: " << missing.toStdString();
    ASSERT_TRUE(bluez.StartBus());
    ASSERT_TRUE(bluez.StartBluez());
    ASSERT_FALSE(bluez.AddAdapter(QStringLiteral("hci0")).isEmpty())
        << bluez.LastError().toStdString();
  }

  // A watcher on the private bus that has taken in BlueZ's first answer.
  std::unique_ptr<BluetoothPhoneWatcher> StartWatcher() {
    auto watcher = std::make_unique<BluetoothPhoneWatcher>(bluez.Address());
    watcher->Start();
    EXPECT_TRUE(RunEventsUntil([&] { return watcher->Reads() > 0; }));
    return watcher;
  }

  bool RunUntilEntries(const BluetoothPhoneWatcher& watcher, const QStringList& entries) {
    return RunEventsUntil([&] { return Entries(watcher.Phones()) == entries; });
  }

  FakeBluez bluez;
};

// Which devices are phones the port box offers.
struct DeviceCase {
  const char* name;
  bool paired;
  QStringList uuids;
  bool listed;
};

class BluezDeviceTest : public BluezListingTest,
                        public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(BluezDeviceTest, ListedWhenPairedWithAService) {
  const DeviceCase& c = GetParam();
  const QString path =
      bluez.AddDevice(QStringLiteral("00:11:22:33:44:55"), QStringLiteral("K750i"));
  bluez.Update(path, {{QStringLiteral("UUIDs"), c.uuids}, {QStringLiteral("Paired"), c.paired}});
  const QList<BluetoothPhone> phones = telefilo::ReadPairedPhones(bluez.Address(), 5000);
  const QStringList expected =
      c.listed ? QStringList{QStringLiteral("Bluetooth: K750i (00:11:22:33:44:55)")}
               : QStringList{};
  EXPECT_EQ(Entries(phones), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, BluezDeviceTest,
    ::testing::Values(DeviceCase{"FileTransfer", true, {kObjectPush, kFileTransfer}, true},
                      DeviceCase{"DialUp", true, {kDialUp}, true},
                      DeviceCase{"Serial", true, {kHandsFree, kSerial}, true},
                      DeviceCase{"ShortUuid", true, {QStringLiteral("0x1106")}, true},
                      DeviceCase{"NotPaired", false, {kFileTransfer, kDialUp}, false},
                      DeviceCase{"NoServices", true, {kObjectPush, kHandsFree}, false},
                      DeviceCase{"NoUuids", true, {}, false}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return std::string(info.param.name); });

TEST_F(BluezListingTest, PhonesComeGoAndAreRenamed) {
  const auto watcher = StartWatcher();
  EXPECT_TRUE(watcher->Phones().isEmpty());
  Told told(*watcher);

  const QString v3 =
      bluez.AddPhone(QStringLiteral("00:11:22:33:44:55"), QStringLiteral("V3"), {kFileTransfer});
  ASSERT_TRUE(RunUntilEntries(*watcher, {QStringLiteral("Bluetooth: V3 (00:11:22:33:44:55)")}));

  // Paired later, from the desktop's settings: it appears then.
  const QString k750 =
      bluez.AddDevice(QStringLiteral("aa:bb:cc:dd:ee:ff"), QStringLiteral("K750i"));
  bluez.Update(k750, {{QStringLiteral("UUIDs"), QStringList{kDialUp}}});
  bluez.Update(k750, {{QStringLiteral("Paired"), true}});
  ASSERT_TRUE(RunUntilEntries(*watcher, {QStringLiteral("Bluetooth: K750i (AA:BB:CC:DD:EE:FF)"),
                                         QStringLiteral("Bluetooth: V3 (00:11:22:33:44:55)")}));

  // Renamed: the entry follows the alias, a line break shown as a space.
  bluez.Update(v3, {{QStringLiteral("Alias"), QStringLiteral("Anna's\nphone")}});
  ASSERT_TRUE(
      RunUntilEntries(*watcher, {QStringLiteral("Bluetooth: Anna's phone (00:11:22:33:44:55)"),
                                 QStringLiteral("Bluetooth: K750i (AA:BB:CC:DD:EE:FF)")}));

  // Removed from the desktop's list; unpaired.
  bluez.RemoveDevice(v3);
  ASSERT_TRUE(RunUntilEntries(*watcher, {QStringLiteral("Bluetooth: K750i (AA:BB:CC:DD:EE:FF)")}));
  bluez.Update(k750, {{QStringLiteral("Paired"), false}});
  ASSERT_TRUE(RunUntilEntries(*watcher, {}));

  // Each change was told once: no list was repeated.
  ASSERT_FALSE(told.lists.isEmpty());
  for (qsizetype i = 1; i < told.lists.size(); ++i) EXPECT_NE(told.lists[i], told.lists[i - 1]);
}

TEST_F(BluezListingTest, AChangeOfAnotherPropertyKeepsTheList) {
  const QString path =
      bluez.AddPhone(QStringLiteral("00:11:22:33:44:55"), QStringLiteral("V3"), {kFileTransfer});
  const auto watcher = StartWatcher();
  ASSERT_EQ(Entries(watcher->Phones()),
            QStringList{QStringLiteral("Bluetooth: V3 (00:11:22:33:44:55)")});
  Told told(*watcher);
  const int reads = watcher->Reads();
  // The signal strength, told several times a second while BlueZ searches,
  // asks BlueZ for nothing; a rename after it updates the phone's entry
  // from the change alone.
  for (qint16 rssi : {-40, -42, -45})
    bluez.Update(path, {{QStringLiteral("RSSI"), QVariant::fromValue<qint16>(rssi)}});
  bluez.Update(path, {{QStringLiteral("Alias"), QStringLiteral("Anna")}});
  ASSERT_TRUE(RunUntilEntries(*watcher, {QStringLiteral("Bluetooth: Anna (00:11:22:33:44:55)")}));
  EXPECT_EQ(watcher->Reads(), reads);
  EXPECT_EQ(told.lists.size(), 1);
}

TEST_F(BluezListingTest, BluezLeavingAndComingBack) {
  bluez.AddPhone(QStringLiteral("00:11:22:33:44:55"), QStringLiteral("V3"), {kSerial});
  const auto watcher = StartWatcher();
  ASSERT_EQ(watcher->Phones().size(), 1);
  bluez.StopBluez();
  ASSERT_TRUE(RunUntilEntries(*watcher, {}));

  // Back (bluetoothd restarted): what it knows is read again.
  ASSERT_TRUE(bluez.StartBluez());
  bluez.AddAdapter(QStringLiteral("hci0"));
  bluez.AddPhone(QStringLiteral("00:11:22:33:44:66"), QStringLiteral("E398"), {kDialUp});
  ASSERT_TRUE(RunUntilEntries(*watcher, {QStringLiteral("Bluetooth: E398 (00:11:22:33:44:66)")}));
}

TEST_F(BluezListingTest, ABusThatGoesAwayEmptiesTheList) {
  bluez.AddPhone(QStringLiteral("00:11:22:33:44:55"), QStringLiteral("V3"), {kSerial});
  const auto watcher = StartWatcher();
  ASSERT_EQ(watcher->Phones().size(), 1);
  bluez.StopBluez();
  bluez.StopBus();
  ASSERT_TRUE(RunUntilEntries(*watcher, {}));
}

TEST_F(BluezListingTest, WithoutAnAdapterThereIsNothing) {
  bluez.StopBluez();
  ASSERT_TRUE(bluez.StartBluez());  // BlueZ without an adapter
  const auto watcher = StartWatcher();
  EXPECT_TRUE(watcher->Phones().isEmpty());
  EXPECT_TRUE(telefilo::ReadPairedPhones(bluez.Address(), 5000).isEmpty());
}

TEST(BluezAbsentTest, WithoutBluezOrBusThereIsNothing) {
  if (const QString missing = FakeBluez::Missing(); !missing.isEmpty())
    GTEST_SKIP() << "No private bus: " << missing.toStdString();
  FakeBluez bus;
  ASSERT_TRUE(bus.StartBus());  // a bus, but nobody owns org.bluez
  BluetoothPhoneWatcher watcher(bus.Address());
  Told told(watcher);
  watcher.Start();
  ASSERT_TRUE(RunEventsUntil([&] { return watcher.Reads() > 0; }));
  EXPECT_TRUE(told.lists.isEmpty());
  EXPECT_TRUE(telefilo::ReadPairedPhones(bus.Address(), 5000).isEmpty());

  // No bus at all.
  BluetoothPhoneWatcher nowhere(QStringLiteral("unix:path=/nonexistent/telefilo-bus"));
  nowhere.Start();
  EXPECT_TRUE(nowhere.Phones().isEmpty());
  EXPECT_TRUE(
      telefilo::ReadPairedPhones(QStringLiteral("unix:path=/nonexistent/telefilo-bus"), 5000)
          .isEmpty());
}

// A bus daemon that hangs takes the connection and never answers: the
// program gives it up after its bound and reads no phones, without holding
// up the thread that asked.
TEST(BluezAbsentTest, ABusThatNeverAnswersIsGivenUp) {
  SilentBus bus;
  ASSERT_TRUE(bus.IsListening());
  telefilo::Pacing::SetScale(0.01);
  EXPECT_TRUE(telefilo::ReadPairedPhones(bus.Address(), 3000).isEmpty());
  {
    BluetoothPhoneWatcher watcher(bus.Address());
    Told told(watcher);
    watcher.Start();
    // Start() returned: events run while the bus is tried, and nothing is told.
    RunEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(told.lists.isEmpty());
    EXPECT_TRUE(watcher.Phones().isEmpty());
  }
  telefilo::Pacing::SetScale(1.0);
}

// Which buses count as answering before Qt's D-Bus is let near them.
TEST(BusProbeTest, OnlyABusThatAnswersIsTaken) {
  if (const QString missing = FakeBluez::Missing(); !missing.isEmpty())
    GTEST_SKIP() << "No private bus: " << missing.toStdString();
  FakeBluez live;
  ASSERT_TRUE(live.StartBus());
  SilentBus silent;
  ASSERT_TRUE(silent.IsListening());
  telefilo::Pacing::SetScale(0.01);
  const QString missing = QStringLiteral("unix:path=/nonexistent/telefilo-bus");
  const struct {
    QString address;
    bool answers;
  } cases[] = {
      {live.Address(), true},
      {silent.Address(), false},
      {missing, false},
      // Entries are tried in order, as the bus library tries them: the first
      // that takes the connection is the bus, answering or not.
      {missing + ';' + live.Address(), true},
      {missing + ';' + silent.Address() + ';' + live.Address(), false},
      // Escaped characters in the path.
      {QString(live.Address()).replace(QLatin1Char('/'), QLatin1String("%2f")), true},
      // A kind of address not tried here is the bus library's to try.
      {QStringLiteral("tcp:host=localhost,port=1"), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(telefilo::BusAnswers(c.address, 3000), c.answers) << c.address.toStdString();
  }
  telefilo::Pacing::SetScale(1.0);
}

// The port names a phone is reached by.
struct PortNameCase {
  const char* text;
  bool valid;
  const char* address;
  int channel;
};

class BluetoothPortNameTest : public ::testing::TestWithParam<PortNameCase> {};

TEST_P(BluetoothPortNameTest, Parsed) {
  const PortNameCase& c = GetParam();
  const auto target = telefilo::ParseBluetoothPortName(QString::fromUtf8(c.text));
  ASSERT_EQ(target.has_value(), c.valid);
  if (!c.valid) return;
  EXPECT_EQ(target->address, QString::fromLatin1(c.address));
  EXPECT_EQ(target->channel, c.channel);
}

INSTANTIATE_TEST_SUITE_P(
    Names, BluetoothPortNameTest,
    ::testing::Values(PortNameCase{"bt:00:11:22:33:44:55", true, "00:11:22:33:44:55", 0},
                      PortNameCase{"bt:aa:bb:cc:dd:ee:ff/7", true, "AA:BB:CC:DD:EE:FF", 7},
                      PortNameCase{"bt:00:11:22:33:44:55/30", true, "00:11:22:33:44:55", 30},
                      PortNameCase{"bt:00:11:22:33:44:55/0", false, "", 0},
                      PortNameCase{"bt:00:11:22:33:44:55/31", false, "", 0},
                      PortNameCase{"bt:00:11:22:33:44:55/", false, "", 0},
                      PortNameCase{"bt:00:11:22:33:44:55/x", false, "", 0},
                      PortNameCase{"bt:00:11:22:33:44", false, "", 0},
                      PortNameCase{"bt:00:11:22:33:44:5G", false, "", 0},
                      PortNameCase{"/dev/ttyACM0", false, "", 0}));

}  // namespace
