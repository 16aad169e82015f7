// SPDX-License-Identifier: GPL-3.0-or-later
// Paired phones in the port box, from a fake BlueZ on a private bus, and
// "Open port" on one with the simulated phone behind a socket pair.
#include <QAction>
#include <QComboBox>

#include "FakeBluez.h"
#include "ReportListView.h"
#include "RunEventsUntil.h"
#include "WindowFixture.h"

namespace {

const QString kAddress = QStringLiteral("00:11:22:33:44:55");
const QString kEntry = QStringLiteral("Bluetooth: V3 (00:11:22:33:44:55)");

class BluetoothPortBoxTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (const QString missing = FakeBluez::Missing(); !missing.isEmpty())
      GTEST_SKIP() << "No fake BlueZ: " << missing.toStdString();
    ASSERT_TRUE(bluez.StartBus());
    ASSERT_TRUE(bluez.StartBluez());
    ASSERT_FALSE(bluez.AddAdapter(QStringLiteral("hci0")).isEmpty());
    form->SetBluetoothBus(bluez.Address());
  }

  void TearDown() override {
    WindowTest::TearDown();
    sim.reset();
  }

  QStringList Entries() const {
    QStringList entries;
    for (int i = 0; i < form->COM_Ports->count(); ++i) entries.append(form->COM_Ports->itemText(i));
    return entries;
  }

  bool RunUntilEntries(const QStringList& entries) {
    return RunEventsUntil([&] { return Entries() == entries; });
  }

  void ShowWindow() {
    form->show();
    SettleWatcher();
    ASSERT_TRUE(RunEventsUntil([&] { return form->PhoneWatcher()->Reads() > 0; }));
  }

  // A phone on its File Transfer channel, handed over by the stand-in for
  // SDP and RFCOMM.
  void PhoneBehindASocket() {
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("Pictures"));
    QFile file(root.filePath(QStringLiteral("hello.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    telefilo::sim::PhoneSimOptions options;
    options.root = root.path().toStdString();
    options.socket = true;
    options.startInObex = true;
    options.record = true;
    sim = std::make_unique<telefilo::sim::PhoneSim>(options);
    form->SetBluetoothConnector([this](const telefilo::BluetoothTarget& target) {
      telefilo::BluetoothConnection connection;
      reached = target.address;
      connection.fd = sim->TakeClientSocket();
      connection.channel = 10;
      connection.service = telefilo::PhoneService::FileTransfer;
      return connection;
    });
  }

  FakeBluez bluez;
  QTemporaryDir root;
  std::unique_ptr<telefilo::sim::PhoneSim> sim;
  QString reached;
};

TEST_F(BluetoothPortBoxTest, PairedPhonesComeAndGoBesideThePorts) {
  ASSERT_TRUE(ports.Plug("ttyACM0", "/nowhere"));
  ShowWindow();
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0")}));

  const QString path = bluez.AddPhone(kAddress, QStringLiteral("V3"), {FakeBluez::Uuid("1106")});
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0"), kEntry}));
  EXPECT_TRUE(form->COM_Ports->isEnabled());
  EXPECT_TRUE(form->btn_OpenPort->isEnabled());

  // The user's pick stays while it is listed.
  form->COM_Ports->setCurrentIndex(1);
  bluez.AddPhone(QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("E398"),
                 {FakeBluez::Uuid("1103")});
  ASSERT_TRUE(RunUntilEntries(
      {ports.Node("ttyACM0"), QStringLiteral("Bluetooth: E398 (AA:BB:CC:DD:EE:FF)"), kEntry}));
  EXPECT_EQ(form->COM_Ports->currentText(), kEntry);

  bluez.RemoveDevice(path);
  ASSERT_TRUE(RunUntilEntries(
      {ports.Node("ttyACM0"), QStringLiteral("Bluetooth: E398 (AA:BB:CC:DD:EE:FF)")}));
  bluez.StopBluez();
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0")}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(BluetoothPortBoxTest, APhoneAloneIsOfferedAndLeavesTheBoxDisabled) {
  ShowWindow();
  EXPECT_FALSE(form->COM_Ports->isEnabled());
  const QString path = bluez.AddPhone(kAddress, QStringLiteral("V3"), {FakeBluez::Uuid("1101")});
  ASSERT_TRUE(RunUntilEntries({kEntry}));
  EXPECT_EQ(form->COM_Ports->currentIndex(), 0);
  EXPECT_TRUE(form->btn_OpenPort->isEnabled());
  bluez.Update(path, {{QStringLiteral("Paired"), false}});
  ASSERT_TRUE(RunUntilEntries({}));
  EXPECT_FALSE(form->COM_Ports->isEnabled());
  EXPECT_FALSE(form->btn_OpenPort->isEnabled());
}

TEST_F(BluetoothPortBoxTest, OpenPortAndConnectOnFileTransferListsThePhonesRoot) {
  PhoneBehindASocket();
  ShowWindow();
  bluez.AddPhone(kAddress, QStringLiteral("V3"), {FakeBluez::Uuid("1106")});
  ASSERT_TRUE(RunUntilEntries({kEntry}));

  form->btn_OpenPort->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return form->link().port.IsOpen(); }))
      << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(reached, kAddress);
  EXPECT_EQ(form->link().port.PortNum(), QStringLiteral("bt:00:11:22:33:44:55/10"));
  EXPECT_FALSE(form->COM_Ports->isEnabled());
  EXPECT_FALSE(form->btn_OpenPort->isEnabled());
  EXPECT_TRUE(form->btn_OBEX_Connect->isEnabled());

  Click(form->btn_OBEX_Connect);
  EXPECT_TRUE(form->link().state.IsConnected) << BoxTexts().join(" | ").toStdString();
  EXPECT_TRUE(sim->ReceivedAtCommands().empty());
  QStringList captions = form->LV->Captions();
  captions.sort();
  EXPECT_EQ(captions, (QStringList{QStringLiteral("Pictures"), QStringLiteral("hello.txt")}));
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
}

TEST_F(BluetoothPortBoxTest, AFailedConnectionSaysWhyAndOffersThePhoneAgain) {
  form->SetBluetoothConnector([](const telefilo::BluetoothTarget& target) {
    telefilo::BluetoothConnection connection;
    connection.error = telefilo::BluetoothFailure(target.address, EHOSTDOWN);
    return connection;
  });
  ShowWindow();
  bluez.AddPhone(kAddress, QStringLiteral("V3"), {FakeBluez::Uuid("1106")});
  ASSERT_TRUE(RunUntilEntries({kEntry}));
  form->btn_OpenPort->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return !boxes.empty(); }));
  EXPECT_TRUE(BoxTexts().constFirst().contains(QLatin1String("out of reach or switched off")))
      << BoxTexts().join(" | ").toStdString();
  EXPECT_FALSE(form->link().port.IsOpen());
  EXPECT_FALSE(form->OpeningBluetooth());
  EXPECT_TRUE(form->COM_Ports->isEnabled());
  EXPECT_TRUE(form->btn_OpenPort->isEnabled());
  EXPECT_FALSE(form->btn_OBEX_Connect->isEnabled());
}

}  // namespace
