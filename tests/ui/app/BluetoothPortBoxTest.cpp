// SPDX-License-Identifier: GPL-3.0-or-later
// Paired phones in the port box, from a fake BlueZ on a private bus, and
// "Open port" on one with the simulated phone behind a socket pair.
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <atomic>
#include <chrono>
#include <thread>

#include "FakeBluez.h"
#include "ReportListView.h"
#include "RunEventsUntil.h"
#include "SilentBus.h"
#include "WindowFixture.h"

namespace {

// The phone most tests add; kEntry is how the box lists it: "Bluetooth: ", the name, then the
// address in parentheses, with no channel.
const QString kAddress = QStringLiteral("00:11:22:33:44:55");
const QString kEntry = QStringLiteral("Bluetooth: V3 (00:11:22:33:44:55)");

// Every test starts with a fake BlueZ on a bus of its own, with one adapter, and the window looks
// for paired phones on that bus. The atomics are shared with connector lambdas that run while the
// test keeps turning its own event loop.
class BluetoothPortBoxTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // A non-empty reason from Missing() means the fake cannot run here, so the test is skipped
    // rather than failed.
    if (const QString missing = FakeBluez::Missing(); !missing.isEmpty())
      GTEST_SKIP() << "No fake BlueZ: " << missing.toStdString();
    // The order matters: the bus must exist before the daemon joins it, and the daemon before an
    // adapter can be added; the window is pointed at the bus only once all three stand.
    ASSERT_TRUE(bluez.StartBus());
    ASSERT_TRUE(bluez.StartBluez());
    ASSERT_FALSE(bluez.AddAdapter(QStringLiteral("hci0")).isEmpty());
    form->SetBluetoothBus(bluez.Address());
  }

  void TearDown() override {
    // Set before the window is torn down, so a held connector leaves its wait at once instead of
    // running out its 20-second bound while the window waits for it.
    release = true;
    WindowTest::TearDown();
    // The simulated phone goes only after the window, whose connector lambda reads sim; the test's
    // end of the socket pair is closed last, and only if one was made.
    sim.reset();
    if (peer >= 0) ::close(peer);
  }

  QStringList Entries() const {
    QStringList entries;
    // The box's texts in their order, so a test can compare the whole list at once, order
    // included.
    for (int i = 0; i < form->COM_Ports->count(); ++i) entries.append(form->COM_Ports->itemText(i));
    return entries;
  }

  bool RunUntilEntries(const QStringList& entries) {
    // Turns the event loop until the box holds exactly these texts in this order; an empty list
    // waits for an empty box.
    return RunEventsUntil([&] { return Entries() == entries; });
  }

  void ShowWindow() {
    form->show();
    // Waits for at least one read by the phone watcher, so the phones a test adds afterwards
    // arrive as changes to a listing that has already been made.
    SettleWatcher();
    ASSERT_TRUE(RunEventsUntil([&] { return form->PhoneWatcher()->Reads() > 0; }));
  }

  // A phone on its File Transfer channel, handed over by the stand-in for
  // SDP and RFCOMM.
  void PhoneBehindASocket() {
    // The temporary folder must exist before its path goes to the simulated phone; it holds one
    // folder and one empty file, the two captions the File Transfer test expects.
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("Pictures"));
    QFile file(root.filePath(QStringLiteral("hello.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    telefilo::sim::PhoneSimOptions options;
    options.root = root.path().toStdString();
    options.socket = true;
    // The phone starts already in OBEX, which is why the File Transfer test expects no AT command
    // to reach it.
    options.startInObex = true;
    options.record = true;
    sim = std::make_unique<telefilo::sim::PhoneSim>(options);
    // Records the address it was asked for and hands over the phone's client socket on channel 10,
    // which then shows as "/10" in the port's name. The stop flag is ignored because this connect
    // returns at once.
    form->SetBluetoothConnector(
        [this](const telefilo::BluetoothTarget& target, const std::atomic<bool>&) {
          telefilo::BluetoothConnection connection;
          reached = target.address;
          connection.fd = sim->TakeClientSocket();
          connection.channel = 10;
          connection.service = telefilo::PhoneService::FileTransfer;
          return connection;
        });
  }

  // A connect that takes its time: it ends when the test releases it or the
  // window asks it to stop, with a connected socket whose far end the test
  // keeps (peer).
  void HeldConnector() {
    // The loop polls every millisecond. The 20-second bound ends the wait if neither the window's
    // stop nor the test's release ever comes.
    form->SetBluetoothConnector(
        [this](const telefilo::BluetoothTarget&, const std::atomic<bool>& stop) {
          entered = true;
          const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (!stop && !release && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          telefilo::BluetoothConnection connection;
          int pair[2];
          // If socketpair fails, the connection keeps its default fd and peer stays -1, which the
          // closing test's ASSERT_GE catches. Otherwise pair[0] goes to the window and pair[1]
          // stays with the test.
          if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
            connection.fd = pair[0];
            peer = pair[1];
          }
          connection.channel = 10;
          connection.service = telefilo::PhoneService::FileTransfer;
          // Set only after the socket is made, so a test that sees it knows the connect ran to its
          // end.
          returned = true;
          return connection;
        });
  }

  // A settings file that names the port of the last run.
  void LastPort(const QString& port) {
    ASSERT_TRUE(settingsDir.isValid());
    const QString path = settingsDir.filePath(QStringLiteral("telefilo.conf"));
    // The temporary QSettings writes the INI key phone/port as it goes out of scope, before the
    // window is pointed at the file.
    QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("phone/port"), port);
    form->UseSettingsFile(path);
  }

  // The status bar's connection text, e.g. "No port open" before anything is opened.
  QString Connection() const { return form->StatusConnection->text(); }

  FakeBluez bluez;
  QTemporaryDir settingsDir;
  // Set when the held connector begins waiting.
  std::atomic<bool> entered{false};
  // Set by a test, or by TearDown, to let the held connector finish.
  std::atomic<bool> release{false};
  std::atomic<bool> returned{false};
  // The test's end of the held connector's socket pair; -1 until one is made.
  std::atomic<int> peer{-1};
  QTemporaryDir root;
  // Serves root over a socket; created only by PhoneBehindASocket.
  std::unique_ptr<telefilo::sim::PhoneSim> sim;
  // The address the connector was asked to reach; empty until it runs.
  QString reached;
};

TEST_F(BluetoothPortBoxTest, PairedPhonesComeAndGoBesideThePorts) {
  ASSERT_TRUE(ports.Plug("ttyACM0", "/nowhere"));
  ShowWindow();
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0")}));

  // AddPhone's result is the device's path, needed later to remove it.
  const QString path = bluez.AddPhone(kAddress, QStringLiteral("V3"), {FakeBluez::Uuid("1106")});
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0"), kEntry}));
  EXPECT_TRUE(form->COM_Ports->isEnabled());
  EXPECT_TRUE(form->btn_OpenPort->isEnabled());

  // The user's pick stays while it is listed.
  form->COM_Ports->setCurrentIndex(1);
  // The second phone's entry is listed ahead of the first, so the pick moves from index 1 to index
  // 2; the check is that it follows its text rather than its index.
  bluez.AddPhone(QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("E398"),
                 {FakeBluez::Uuid("1103")});
  ASSERT_TRUE(RunUntilEntries(
      {ports.Node("ttyACM0"), QStringLiteral("Bluetooth: E398 (AA:BB:CC:DD:EE:FF)"), kEntry}));
  EXPECT_EQ(form->COM_Ports->currentText(), kEntry);

  bluez.RemoveDevice(path);
  ASSERT_TRUE(RunUntilEntries(
      {ports.Node("ttyACM0"), QStringLiteral("Bluetooth: E398 (AA:BB:CC:DD:EE:FF)")}));
  // With the daemon gone every phone entry leaves while the serial port stays, and no message box
  // is raised for it.
  bluez.StopBluez();
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0")}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(BluetoothPortBoxTest, APhoneAloneIsOfferedAndLeavesTheBoxDisabled) {
  ShowWindow();
  // With nothing listed, the box starts disabled.
  EXPECT_FALSE(form->COM_Ports->isEnabled());
  const QString path = bluez.AddPhone(kAddress, QStringLiteral("V3"), {FakeBluez::Uuid("1101")});
  ASSERT_TRUE(RunUntilEntries({kEntry}));
  EXPECT_EQ(form->COM_Ports->currentIndex(), 0);
  EXPECT_TRUE(form->btn_OpenPort->isEnabled());
  // Setting Paired to false drops the entry, so only paired devices are offered, and both controls
  // go off again.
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
  // On failure the texts of any message boxes are printed, since they are the likeliest reason.
  ASSERT_TRUE(RunEventsUntil([&] { return form->link().port.IsOpen(); }))
      << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(reached, kAddress);
  // The open port is named "bt:", the address, "/" and the channel the connector returned:
  // "bt:00:11:22:33:44:55/10".
  EXPECT_EQ(form->link().port.PortNum(), QStringLiteral("bt:00:11:22:33:44:55/10"));
  EXPECT_FALSE(form->COM_Ports->isEnabled());
  EXPECT_FALSE(form->btn_OpenPort->isEnabled());
  EXPECT_TRUE(form->btn_OBEX_Connect->isEnabled());

  Click(form->btn_OBEX_Connect);
  EXPECT_TRUE(form->link().state.IsConnected) << BoxTexts().join(" | ").toStdString();
  // Because the phone started in OBEX, the OBEX connect must not go through AT commands.
  EXPECT_TRUE(sim->ReceivedAtCommands().empty());
  QStringList captions = form->LV->Captions();
  captions.sort();
  EXPECT_EQ(captions, (QStringList{QStringLiteral("Pictures"), QStringLiteral("hello.txt")}));
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
}

TEST_F(BluetoothPortBoxTest, AFailedConnectionSaysWhyAndOffersThePhoneAgain) {
  form->SetBluetoothConnector(
      [](const telefilo::BluetoothTarget& target, const std::atomic<bool>&) {
        telefilo::BluetoothConnection connection;
        // EHOSTDOWN is the error the window must word as "out of reach or switched off".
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
  // After the failure the window is no longer opening, and the phone can be picked and opened
  // again.
  EXPECT_FALSE(form->OpeningBluetooth());
  EXPECT_TRUE(form->COM_Ports->isEnabled());
  EXPECT_TRUE(form->btn_OpenPort->isEnabled());
  EXPECT_FALSE(form->btn_OBEX_Connect->isEnabled());
}

// The last run's phone is picked when BlueZ lists it, though the ports came
// first and took the pick meanwhile; its channel is no part of the entry.
TEST_F(BluetoothPortBoxTest, TheLastRunsPhoneIsPickedWhenItComes) {
  // The stored port carries the channel "/10" while the entry does not, so the match must be made
  // on the address alone.
  ASSERT_NO_FATAL_FAILURE(LastPort(QStringLiteral("bt:00:11:22:33:44:55/10")));
  ASSERT_TRUE(ports.Plug("ttyACM0", "/nowhere"));
  ShowWindow();
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0")}));
  bluez.AddPhone(kAddress, QStringLiteral("V3"), {FakeBluez::Uuid("1106")});
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0"), kEntry}));
  EXPECT_EQ(form->COM_Ports->currentText(), kEntry);
}

// A port the user picked before the phone came stays picked.
TEST_F(BluetoothPortBoxTest, AUsersPickOutweighsTheLastRunsPhone) {
  ASSERT_NO_FATAL_FAILURE(LastPort(QStringLiteral("bt:00:11:22:33:44:55/10")));
  ASSERT_TRUE(ports.Plug("ttyACM0", "/nowhere"));
  ASSERT_TRUE(ports.Plug("ttyACM1", "/nowhere"));
  ShowWindow();
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0"), ports.Node("ttyACM1")}));
  form->COM_Ports->setCurrentIndex(1);
  // setCurrentIndex alone does not emit activated, which Qt sends only for the user's own choice;
  // emitting it marks ttyACM1 as picked by the user.
  emit form->COM_Ports->activated(1);  // as the user's choice in the list
  bluez.AddPhone(kAddress, QStringLiteral("V3"), {FakeBluez::Uuid("1106")});
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0"), ports.Node("ttyACM1"), kEntry}));
  EXPECT_EQ(form->COM_Ports->currentText(), ports.Node("ttyACM1"));
}

TEST_F(BluetoothPortBoxTest, TheStatusSaysThePortIsBeingOpened) {
  HeldConnector();
  ShowWindow();
  bluez.AddPhone(kAddress, QStringLiteral("V3"), {FakeBluez::Uuid("1106")});
  ASSERT_TRUE(RunUntilEntries({kEntry}));
  EXPECT_EQ(Connection(), QStringLiteral("No port open"));
  form->btn_OpenPort->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return entered.load(); }));
  // While connecting, the status names the address without a channel, since no channel is known
  // yet.
  EXPECT_EQ(Connection(), QStringLiteral("Opening bt:00:11:22:33:44:55..."));
  // Lets the held connector return its socket pair, so the port can open.
  release = true;
  ASSERT_TRUE(RunEventsUntil([&] { return form->link().port.IsOpen(); }));
  EXPECT_EQ(Connection(), QStringLiteral("Port bt:00:11:22:33:44:55/10 open, not connected"));
}

TEST_F(BluetoothPortBoxTest, TheStatusGoesBackWhenTheConnectFails) {
  form->SetBluetoothConnector(
      [](const telefilo::BluetoothTarget& target, const std::atomic<bool>&) {
        telefilo::BluetoothConnection connection;
        connection.error = telefilo::BluetoothFailure(target.address, ECONNREFUSED);
        return connection;
      });
  ShowWindow();
  bluez.AddPhone(kAddress, QStringLiteral("V3"), {FakeBluez::Uuid("1106")});
  ASSERT_TRUE(RunUntilEntries({kEntry}));
  form->btn_OpenPort->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return !boxes.empty(); }));
  EXPECT_EQ(Connection(), QStringLiteral("No port open"));
}

// The window closed while a phone is being connected: the connect is asked
// to stop and has ended when the window is gone, and the socket it made,
// which nobody took, is closed.
TEST_F(BluetoothPortBoxTest, ClosingWhileConnectingEndsTheConnect) {
  HeldConnector();
  ShowWindow();
  bluez.AddPhone(kAddress, QStringLiteral("V3"), {FakeBluez::Uuid("1106")});
  ASSERT_TRUE(RunUntilEntries({kEntry}));
  form->btn_OpenPort->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return entered.load(); }));
  // The window is closed while the connector still waits. Closing returns only once the connector
  // has ended, so returned must already be true.
  ASSERT_TRUE(CloseWindow());
  EXPECT_TRUE(returned);
  ASSERT_GE(peer, 0);
  char byte = 0;
  // recv returns 0 only at end of stream, meaning the window's end of the pair was closed; if it
  // were still open, MSG_DONTWAIT would make recv fail with -1 instead of blocking.
  EXPECT_EQ(::recv(peer, &byte, 1, MSG_DONTWAIT), 0) << "the socket was left open";
}

// BlueZ's changes while a port is open refill the box, but the port stays
// open and shown so: nothing offers to open another.
TEST_F(BluetoothPortBoxTest, ABluezChangeLeavesTheOpenPortAsItIs) {
  PhoneBehindASocket();
  ShowWindow();
  const QString path = bluez.AddPhone(kAddress, QStringLiteral("V3"), {FakeBluez::Uuid("1106")});
  ASSERT_TRUE(RunUntilEntries({kEntry}));
  form->btn_OpenPort->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return form->link().port.IsOpen(); }));

  // A changed alias renames the open phone's entry: the pick follows it to "Anna", and the port
  // and its status are left untouched.
  bluez.Update(path, {{QStringLiteral("Alias"), QStringLiteral("Anna")}});
  bluez.AddPhone(QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("E398"),
                 {FakeBluez::Uuid("1103")});
  ASSERT_TRUE(RunUntilEntries({QStringLiteral("Bluetooth: Anna (00:11:22:33:44:55)"),
                               QStringLiteral("Bluetooth: E398 (AA:BB:CC:DD:EE:FF)")}));
  EXPECT_EQ(form->COM_Ports->currentText(), QStringLiteral("Bluetooth: Anna (00:11:22:33:44:55)"));
  EXPECT_FALSE(form->COM_Ports->isEnabled());
  EXPECT_FALSE(form->btn_OpenPort->isEnabled());
  EXPECT_TRUE(form->btn_OBEX_Connect->isEnabled());
  EXPECT_TRUE(form->link().port.IsOpen());
  EXPECT_EQ(Connection(), QStringLiteral("Port bt:00:11:22:33:44:55/10 open, not connected"));
}

// A system bus whose daemon hangs takes the connection and never answers:
// the window opens all the same, with the ports, and closes.
using SilentBusWindowTest = WindowTest;

TEST_F(SilentBusWindowTest, TheWindowOpensWithThePortsAndCloses) {
  // A bus that takes the connection and never answers. The window must still list the serial port,
  // pick it and enable Open port, and close without waiting on the bus.
  SilentBus bus;
  ASSERT_TRUE(bus.IsListening());
  ASSERT_TRUE(ports.Plug("ttyACM0", "/nowhere"));
  form->SetBluetoothBus(bus.Address());
  form->show();
  SettleWatcher();
  ASSERT_TRUE(RunEventsUntil([&] { return form->COM_Ports->count() == 1; }));
  EXPECT_EQ(form->COM_Ports->currentText(), ports.Node("ttyACM0"));
  EXPECT_TRUE(form->btn_OpenPort->isEnabled());
  form->close();
}

}  // namespace
