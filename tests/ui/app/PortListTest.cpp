// SPDX-License-Identifier: GPL-3.0-or-later
// The port box and "Open port" fed by the real watcher over a temporary
// port map, with pseudo-terminals as the phones' device nodes.
#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>

#include "RawPty.h"
#include "RunEventsUntil.h"
#include "WindowFixture.h"

namespace {

// The enabled states the port list moves: port box, "Open port", "OBEX Connect".
struct PortStates {
  bool box;
  bool openPort;
  bool connect;
  friend bool operator==(const PortStates&, const PortStates&) = default;
};

void PrintTo(const PortStates& s, std::ostream* os) {
  *os << "{box " << s.box << ", Open port " << s.openPort << ", OBEX Connect " << s.connect << "}";
}

constexpr PortStates kNothingOffered = {false, false, false};
constexpr PortStates kOffered = {true, true, false};
constexpr PortStates kOpened = {false, false, true};
constexpr PortStates kOfferedAgain = {true, true, true};

class PortListTest : public WindowTest {
 protected:
  PortStates States() const {
    return {form->COM_Ports->isEnabled(), form->btn_OpenPort->isEnabled(),
            form->btn_OBEX_Connect->isEnabled()};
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
  }
};

TEST_F(PortListTest, WithoutAModemTheBoxAndOpenPortAreDisabled) {
  ASSERT_TRUE(ports.AddTty("ttyS0", "serial8250"));
  ASSERT_TRUE(ports.AddNode("ttyS0", "/nowhere"));
  form->_NotifyEvent(true, {{"X", "/dev/earlier"}});  // so that the first list shows
  ASSERT_EQ(States(), kOffered);
  ShowWindow();
  ASSERT_TRUE(RunEventsUntil([&] { return States() == kNothingOffered; }))
      << ::testing::PrintToString(States());
  EXPECT_EQ(form->COM_Ports->count(), 0);
  EXPECT_EQ(form->COM_Ports->currentIndex(), -1);
}

TEST_F(PortListTest, PhonesPluggedInAndOutWhileRunning) {
  ShowWindow();
  EXPECT_EQ(States(), kNothingOffered);

  ASSERT_TRUE(ports.Plug("ttyACM10", "/nowhere"));
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM10")}));
  EXPECT_EQ(form->COM_Ports->currentIndex(), 0);
  EXPECT_EQ(States(), kOffered);

  // Several: in name order, numbers by value; the port selected stays so.
  ASSERT_TRUE(ports.Plug("ttyACM2", "/nowhere"));
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM2"), ports.Node("ttyACM10")}));
  EXPECT_EQ(form->COM_Ports->currentText(), ports.Node("ttyACM10"));
  EXPECT_EQ(States(), kOffered);

  // The selected one goes: the first left is selected.
  ASSERT_TRUE(ports.Unplug("ttyACM10"));
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM2")}));
  EXPECT_EQ(form->COM_Ports->currentIndex(), 0);
  ASSERT_TRUE(ports.Unplug("ttyACM2"));
  ASSERT_TRUE(RunUntilEntries({}));
  EXPECT_EQ(form->COM_Ports->currentIndex(), -1);
  EXPECT_EQ(States(), kNothingOffered);
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
}

TEST_F(PortListTest, AMapThatCannotBeReadEmptiesTheBoxAndChangesNoState) {
  form->SetPortMapRoots({ports.Sys() + "/missing", ports.Dev()});
  form->_NotifyEvent(true, {{"X", "/dev/earlier"}});
  ShowWindow();
  ASSERT_TRUE(RunUntilEntries({}));
  EXPECT_EQ(States(), kOffered);
  EXPECT_TRUE(form->Watcher()->Ended());
  EXPECT_TRUE(boxes.empty()) << "no message";
}

TEST_F(PortListTest, OpenPortOpensTheSelectedDeviceAndALaterChangeOffersThePortsAgain) {
  RawPty phone;
  RawPty other;
  ASSERT_FALSE(phone.path().empty());
  ASSERT_TRUE(ports.Plug("ttyACM0", QString::fromStdString(phone.path())));
  ShowWindow();
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0")}));

  form->btn_OpenPort->trigger();
  ASSERT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_TRUE(form->link().port.IsOpen());
  EXPECT_EQ(form->link().port.PortNum(), ports.Node("ttyACM0"));
  EXPECT_EQ(States(), kOpened);

  // A second modem: the box and "Open port" come back, the first entry selected.
  ASSERT_TRUE(ports.Plug("ttyACM1", QString::fromStdString(other.path())));
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0"), ports.Node("ttyACM1")}));
  EXPECT_EQ(form->COM_Ports->currentIndex(), 0);
  EXPECT_EQ(States(), kOfferedAgain);

  // Opening again fails with the port layer's text and changes nothing.
  form->btn_OpenPort->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Telefilo"));
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes[0].text,
            QStringLiteral("The port %1 is already open.").arg(ports.Node("ttyACM0")));
  // So does choosing the other one while the first is open.
  form->COM_Ports->setCurrentIndex(1);
  form->btn_OpenPort->trigger();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[1].text.contains(QLatin1String("while"))) << boxes[1].text.toStdString();
  EXPECT_EQ(form->link().port.PortNum(), ports.Node("ttyACM0"));
  EXPECT_TRUE(form->link().port.IsOpen());
  EXPECT_EQ(States(), kOfferedAgain);
}

TEST_F(PortListTest, DeviceChangesThatLeaveTheListAloneKeepThePickAndTheStates) {
  RawPty first;
  RawPty second;
  ASSERT_TRUE(ports.Plug("ttyACM0", QString::fromStdString(first.path())));
  ASSERT_TRUE(ports.Plug("ttyACM1", QString::fromStdString(second.path())));
  ShowWindow();
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0"), ports.Node("ttyACM1")}));
  form->COM_Ports->setCurrentIndex(1);
  // A USB stick, a loop device, a changed node: rescanned, nothing handed over.
  const auto unrelatedChanges = [&] {
    const int scans = form->Watcher()->Scans();
    for (const char* name : {"sdb", "loop7"}) ASSERT_TRUE(QDir(ports.Dev()).mkdir(name));
    for (const char* name : {"sdb", "loop7"}) ASSERT_TRUE(QDir(ports.Dev()).rmdir(name));
    ASSERT_TRUE(RunEventsUntil([&] { return form->Watcher()->Scans() > scans; }));
    QCoreApplication::processEvents();
  };
  ASSERT_NO_FATAL_FAILURE(unrelatedChanges());
  EXPECT_EQ(form->COM_Ports->currentText(), ports.Node("ttyACM1"));
  EXPECT_EQ(States(), kOffered);

  form->btn_OpenPort->trigger();
  ASSERT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(form->link().port.PortNum(), ports.Node("ttyACM1"));
  ASSERT_NO_FATAL_FAILURE(unrelatedChanges());
  EXPECT_EQ(States(), kOpened) << "the opened port's box stays disabled";
  EXPECT_EQ(form->Watcher()->ListsHandedOver(), 1);

  // A real change offers the ports again, the opened one still selected.
  ASSERT_TRUE(ports.Plug("ttyACM2", "/nowhere"));
  ASSERT_TRUE(
      RunUntilEntries({ports.Node("ttyACM0"), ports.Node("ttyACM1"), ports.Node("ttyACM2")}));
  EXPECT_EQ(form->COM_Ports->currentText(), ports.Node("ttyACM1"));
  EXPECT_EQ(States(), kOfferedAgain);
}

TEST_F(PortListTest, AFailedOpenPortChangesNoState) {
  ASSERT_TRUE(ports.Plug("ttyACM0", ports.Dev() + "/gone"));
  ShowWindow();
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0")}));
  // Whatever the window shows stays: the phone list and every command's state.
  form->LV->AddRow("kept.jpg", {"1", "01.01.2024 00:00:00"}, 1);
  form->LV->selectAll();
  const auto snapshot = [&] {
    QStringList states{form->LV->Captions().join('|'), States().box ? "box" : "no box"};
    for (QAction* command : form->Commands())
      states.append(command->objectName() + (command->isEnabled() ? " on" : " off"));
    return states;
  };
  const QStringList before = snapshot();
  form->btn_OpenPort->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(form->link().port.IsOpen());
  EXPECT_EQ(snapshot(), before);
}

TEST_F(PortListTest, OpeningAMissingDeviceShowsItsErrorAndChangesNothing) {
  ASSERT_TRUE(ports.Plug("ttyACM0", ports.Dev() + "/gone"));
  ShowWindow();
  ASSERT_TRUE(RunUntilEntries({ports.Node("ttyACM0")}));
  form->btn_OpenPort->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Telefilo"));
  EXPECT_TRUE(boxes[0].text.contains(QLatin1String("does not exist")))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(boxes[0].text.contains(ports.Node("ttyACM0")));
  EXPECT_FALSE(form->link().port.IsOpen());
  EXPECT_EQ(States(), kOffered);
}

TEST_F(PortListTest, ClosingStopsTheWatcherAndNoListArrivesAfterwards) {
  ShowWindow();
  ASSERT_NE(form->Watcher(), nullptr);
  // A list is waiting to be delivered when the window closes.
  ASSERT_TRUE(ports.Plug("ttyACM0", "/nowhere"));
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (form->Watcher()->ListsHandedOver() < 2 && std::chrono::steady_clock::now() < bound) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(form->Watcher()->ListsHandedOver(), 2);

  // Kept after its close, to be looked at.
  form->setAttribute(Qt::WA_DeleteOnClose, false);
  form->close();
  ASSERT_TRUE(RunEventsUntil([this] { return form->ShutdownDone(); }));
  EXPECT_EQ(form->Watcher(), nullptr) << "stopped and ended";
  // Whatever was queued for the window is delivered now, and dropped.
  QCoreApplication::sendPostedEvents(form, QEvent::MetaCall);
  EXPECT_EQ(Entries(), QStringList());
  EXPECT_EQ(States(), kNothingOffered);
}

}  // namespace
