// SPDX-License-Identifier: GPL-3.0-or-later
// The usual path through the command states against the simulated phone:
// port list, Open port, OBEX Connect, Refresh, Root, double-click, Parent,
// OBEX Disconnect; and what the phone receives at each step.
#include <QComboBox>
#include <QTest>
#include <QTimer>

#include "RemoteRequests.h"
#include "WindowFixture.h"

namespace {

using telefilo::DisconnectTemplate;
using telefilo::SetPathRootTemplate;

// Which commands are enabled, by name, in the command table's order.
QStringList EnabledCommands(telefilo::TMainForm& form) {
  // Names the enabled commands in the order of the command table. COM_Ports is put first when the
  // port box is enabled, so one list captures the window's whole command state.
  QStringList names;
  for (QAction* command : form.Commands()) {
    if (command->isEnabled()) names.append(command->objectName());
  }
  if (form.COM_Ports->isEnabled()) names.prepend(QStringLiteral("COM_Ports"));
  return names;
}

// The expected states, each in EnabledCommands order: at start, port offered, port open, and
// connected.
const QStringList kAtStart = {"btn_RefreshLocal", "btn_Close"};
const QStringList kPortOffered = {"COM_Ports", "btn_OpenPort", "btn_RefreshLocal", "btn_Close"};
const QStringList kPortOpen = {"btn_OBEX_Connect", "btn_RefreshLocal", "btn_Close"};
const QStringList kConnected = {
    "btn_OBEX_Disconnect", "btn_GotoRoot",     "btn_GotoParent", "btn_Refresh",
    "btn_NewFolder",       "btn_RefreshLocal", "btn_Close"};

// The phone's root folder as the list shows it, in the order the list is compared.
const QStringList kRootCaptions = {"\u00C4pfel.mp3", "apple.jpg",  "hello.txt",
                                   "Pictures",       "Ring tones", "Zebra.gif"};

// A SetPath packet copied from the template, with byte 3 set to 0x03; Parent is expected to send
// this packet.
Bytes SetPathParent() {
  Bytes packet = ToBytes(telefilo::SetPathTemplate);
  packet[3] = 0x03;
  return packet;
}

using PhonePathTest = PhoneWindowTest;

TEST_F(PhonePathTest, UsualPathThroughTheStates) {
  form->show();
  QCoreApplication::processEvents();
  // Before any port is offered, only RefreshLocal and Close are enabled.
  EXPECT_EQ(EnabledCommands(*form), kAtStart);

  OfferPort();
  EXPECT_EQ(EnabledCommands(*form), kPortOffered);
  // The offered port is selected first, and its text is the simulator's slave path.
  EXPECT_EQ(form->COM_Ports->currentIndex(), 0);
  EXPECT_EQ(form->COM_Ports->currentText(), QString::fromStdString(sim->SlavePath()));

  form->btn_OpenPort->trigger();
  EXPECT_TRUE(form->link().port.IsOpen());
  EXPECT_EQ(EnabledCommands(*form), kPortOpen);

  Click(form->btn_OBEX_Connect);
  EXPECT_TRUE(form->link().state.IsConnected);
  EXPECT_EQ(EnabledCommands(*form), kConnected);
  // The probe's ATZ (behind its four OBEX bytes), then the dialogue.
  EXPECT_EQ(sim->ReceivedAtCommands(),
            (std::vector<std::string>{"ATZ", "ATZ", "AT+GMM", "AT+MODE=22"}));
  // Connect is followed by the listing's requests, 3 packets in all.
  EXPECT_EQ(Packets(3), ThenListing(ToBytes(telefilo::ConnectTemplate)));
  EXPECT_EQ(form->LV->Captions(), kRootCaptions);
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();

  // Received packets are cleared before each step, so Packets counts only that step's requests.
  sim->ClearReceived();
  Click(form->btn_Refresh);
  EXPECT_EQ(Packets(2), ListingRequests());
  EXPECT_EQ(form->LV->Captions(), kRootCaptions);

  sim->ClearReceived();
  DoubleClick(QStringLiteral("Pictures"));
  // Entering a folder sends a SetPath naming it, then the listing.
  EXPECT_EQ(Packets(3), ThenListing(SetPathInto(QStringLiteral("Pictures"))));
  EXPECT_EQ(sim->CurrentFolder(), "/Pictures");
  EXPECT_EQ(form->LV->Captions(), (QStringList{"2005", "sunset.jpg"}));

  sim->ClearReceived();
  Click(form->btn_GotoParent);
  EXPECT_EQ(Packets(3), ThenListing(SetPathParent()));
  EXPECT_EQ(sim->CurrentFolder(), "/");
  EXPECT_EQ(form->LV->Captions(), kRootCaptions);

  // Pictures is entered again so that Root has a sub-folder to leave.
  DoubleClick(QStringLiteral("Pictures"));
  sim->ClearReceived();
  Click(form->btn_GotoRoot);
  EXPECT_EQ(Packets(3), ThenListing(ToBytes(SetPathRootTemplate)));
  EXPECT_EQ(sim->CurrentFolder(), "/");

  sim->ClearReceived();
  Click(form->btn_OBEX_Disconnect);
  // Disconnect sends exactly one packet, empties the list and returns to the port-open state.
  EXPECT_EQ(Packets(1), std::vector<Bytes>{ToBytes(DisconnectTemplate)});
  EXPECT_FALSE(form->link().state.IsConnected);
  EXPECT_EQ(form->LV->topLevelItemCount(), 0);
  EXPECT_EQ(EnabledCommands(*form), kPortOpen);
  EXPECT_TRUE(form->link().port.IsOpen());  // the port stays open until shutdown
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
}

TEST_F(PhonePathTest, PhoneRowsCarrySizeTimeAndTypeImage) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // Per row: the size shown in column 1, and the type image. A folder's size reads "0".
  const struct {
    QString caption;
    QString size;
    int image;
  } rows[] = {{"apple.jpg", "4", 1},
              {"Zebra.gif", "6", 2},
              {"\u00C4pfel.mp3", "3", 4},
              {"hello.txt", "12", 0},
              {"Pictures", "0", 5}};
  for (const auto& expected : rows) {
    SCOPED_TRACE(expected.caption.toStdString());
    QTreeWidgetItem* row = PhoneRow(expected.caption);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(1), expected.size);
    EXPECT_EQ(telefilo::ReportListView::ImageIndex(row), expected.image);
    // DD.MM.YYYY HH:MM:SS
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
            .match(row->text(2))
            .hasMatch())
        << row->text(2).toStdString();
  }
}

TEST_F(PhonePathTest, DoubleClickOnAFileRowOrAnEmptySpotSendsNothing) {
  form->show();
  ASSERT_NO_FATAL_FAILURE(Connect());
  DoubleClick(QStringLiteral("apple.jpg"));
  // A point 3 pixels above the viewport's bottom edge, taken to lie below the last of the six
  // rows.
  const QPoint below(10, form->LV->viewport()->height() - 3);
  QTest::mouseDClick(form->LV->viewport(), Qt::LeftButton, {}, below);
  // No packet arrives within 100 ms.
  EXPECT_FALSE(sim->WaitForPackets(1, std::chrono::milliseconds(100)));
  EXPECT_EQ(form->LV->Captions(), kRootCaptions);
}

TEST_F(PhonePathTest, CommandsClickedWhileTheListingRunsAreIgnored) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The window answers clicks while the phone thread lists: a click then
  // must not start a second transaction.
  form->btn_Refresh->trigger();
  // trigger returns while the listing still runs, so the three triggers that follow meet a busy
  // phone.
  ASSERT_TRUE(form->PhoneBusy());
  form->btn_GotoRoot->trigger();
  form->btn_Refresh->trigger();
  form->btn_OBEX_Disconnect->trigger();
  ASSERT_TRUE(WaitForPhone());
  EXPECT_EQ(Packets(2), ListingRequests());
  // Only the listing's two packets arrived, and no third follows within 100 ms.
  EXPECT_FALSE(sim->WaitForPackets(3, std::chrono::milliseconds(100)));
  EXPECT_TRUE(form->link().state.IsConnected);
  EXPECT_EQ(form->LV->Captions(), kRootCaptions);
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
}

TEST_F(PhonePathTest, FailedModeSwitchShowsTheLinkMessageAndKeepsTheStates) {
  // The simulated modem answers ERROR to the mode switch.
  sim->SetAtReply("AT+MODE=22", {"ERROR"});
  ASSERT_NO_FATAL_FAILURE(OpenPort());
  Click(form->btn_OBEX_Connect);
  ASSERT_EQ(boxes.size(), 1u) << BoxTexts().join(" | ").toStdString();
  // The usual message, and which maker answered.
  EXPECT_EQ(boxes[0].text,
            QStringLiteral("OBEX initialization failed !!! The phone's maker is \"Motorola CE, "
                           "Copyright 2000\"; its modem refused AT+MODE=22 and offers no OBEX "
                           "through AT+CPROT, and the program knows no other way to switch it."));
  // The refusal comes as a link message: no caption and owned by the window. The states stay at
  // port open.
  EXPECT_EQ(boxes[0].caption, QString());
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(boxes[0].owner, form.data());
  EXPECT_FALSE(form->link().state.IsConnected);
  EXPECT_EQ(EnabledCommands(*form), kPortOpen);
}

TEST_F(PhonePathTest, ConnectsToEachMakersPhone) {
  using telefilo::sim::Maker;
  ASSERT_NO_FATAL_FAILURE(OpenPort());
  for (Maker maker :
       {Maker::SonyEricsson, Maker::Ericsson, Maker::Siemens, Maker::Other, Maker::Motorola}) {
    // The maker is traced as its int value.
    SCOPED_TRACE(static_cast<int>(maker));
    sim->SetMaker(maker);
    Click(form->btn_OBEX_Connect);
    ASSERT_TRUE(form->link().state.IsConnected) << BoxTexts().join(" | ").toStdString();
    EXPECT_EQ(EnabledCommands(*form), kConnected);
    EXPECT_EQ(form->LV->Captions(), kRootCaptions);
    Click(form->btn_OBEX_Disconnect);
    EXPECT_EQ(EnabledCommands(*form), kPortOpen);
    // After each disconnect the simulated phone has left OBEX mode, so the next maker's connect
    // starts afresh.
    EXPECT_FALSE(sim->InObexMode());
  }
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
}

// A listing the phone never answers, and an ABORT it never answers either:
// the session had to end. One message says so (not the missing answer's
// "0x00" too), and the window is back to "connect".
TEST_F(PhonePathTest, ListingThatEndsTheSessionLeavesTheWindowDisconnectedWithOneMessage) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  ASSERT_GT(form->LV->topLevelItemCount(), 0);
  // These two faults leave the listing and the stop request unanswered, as the comment above the
  // test describes.
  sim->AddFault(telefilo::sim::Fault::NoAnswer().On(0x83));
  sim->AddFault(telefilo::sim::Fault::NoAnswer().On(0xFF));
  Click(form->btn_Refresh);
  ASSERT_EQ(boxes.size(), 1u) << BoxTexts().join(" | ").toStdString();
  EXPECT_TRUE(boxes[0].text.startsWith("The phone did not answer the request to stop."));
  EXPECT_EQ(boxes[0].caption, "");
  EXPECT_FALSE(form->link().state.IsConnected);
  EXPECT_EQ(form->LV->topLevelItemCount(), 0);
  EXPECT_TRUE(form->btn_OBEX_Connect->isEnabled());
  EXPECT_FALSE(form->btn_Refresh->isEnabled());
  EXPECT_FALSE(form->btn_DownloadFile->isEnabled());
}

TEST_F(PhonePathTest, PortThatCannotBeOpenedIsReportedAndChangesNoState) {
  // This path cannot be opened. The failure comes as a command message: caption "Telefilo" and no
  // owner.
  form->_NotifyEvent(true, telefilo::ParsePortList(
                               QStringLiteral("\\DEVICE\\USBSER000=/nonexistent/ttyACM9\r\n")));
  form->btn_OpenPort->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Telefilo"));
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("/nonexistent/ttyACM9")))
      << boxes[0].text.toStdString();
  EXPECT_FALSE(form->link().port.IsOpen());
  // The failure leaves the port closed and the port-offered state as it was.
  EXPECT_EQ(EnabledCommands(*form), kPortOffered);
}

TEST_F(PhonePathTest, PortListsRefillTheBox) {
  // Each "name=path" line, ended by CRLF, becomes one entry in the box showing its path, and the
  // first entry is selected.
  form->_NotifyEvent(
      true, telefilo::ParsePortList(QStringLiteral("\\DEVICE\\USBSER000=/dev/ttyACM0\r\n"
                                                   "\\DEVICE\\BTHMODEM0=/dev/rfcomm0\r\n")));
  EXPECT_EQ(form->COM_Ports->count(), 2);
  EXPECT_EQ(form->COM_Ports->itemText(1), QStringLiteral("/dev/rfcomm0"));
  EXPECT_EQ(form->COM_Ports->currentText(), QStringLiteral("/dev/ttyACM0"));
  // A list that cannot be read empties the box and changes no state.
  form->_NotifyEvent(false, telefilo::ParsePortList(QString()));
  EXPECT_EQ(form->COM_Ports->count(), 0);
  EXPECT_TRUE(form->btn_OpenPort->isEnabled());
  // An empty list disables both.
  form->_NotifyEvent(true, telefilo::ParsePortList(QString()));
  EXPECT_FALSE(form->COM_Ports->isEnabled());
  EXPECT_FALSE(form->btn_OpenPort->isEnabled());
  EXPECT_EQ(form->COM_Ports->currentIndex(), -1);
}

}  // namespace
