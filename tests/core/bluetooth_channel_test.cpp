// SPDX-License-Identifier: GPL-3.0-or-later
// A phone reached over Bluetooth: the channel read from SDP records, and the
// link on an adopted socket with the simulated phone on its far side.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "BluetoothLink.h"
#include "Framing.h"
#include "Link.h"
#include "Pacing.h"
#include "PhoneFixture.h"
#include "PhoneSim.h"
#include "RemoteNavigation.h"
#include "SdpRecord.h"
#include "Session.h"

namespace {

using telefilo::ConnectOutcome;
using telefilo::RfcommChannelOf;

// SDP answers as phones give them: the AttributeLists of a
// ServiceSearchAttribute answer for each service.

// OBEX File Transfer on channel 10: handle, class list, protocols L2CAP,
// RFCOMM 10, OBEX, and the service's name.
const QByteArray kFileTransferRecord = QByteArray::fromHex(
    "353f353d"
    "0900000a00010003"
    "0900013503191106"
    "09000435113503190100350519000308"
    "0a3503190008"
    "09010025124f4245582046696c65205472616e73666572");

// Dial-up Networking on channel 1, with its profile descriptor list.
const QByteArray kDialUpRecord = QByteArray::fromHex(
    "354a3548"
    "0900000a00010001"
    "090001350619110319"
    "1201"
    "09000435"
    "0c350319010035051900030801"
    "0900093508350619110309"
    "0100"
    "09010025124469616c2d7570206e6574776f726b696e67");

// Serial Port on channel 3 behind a record without protocols; RFCOMM named
// by its 128-bit UUID in a sequence with a two-byte length.
const QByteArray kSerialRecords = QByteArray::fromHex(
    "3554"
    "35100900000a000100040900013503191101"
    "3540"
    "0900000a00010005"
    "0900013503191101"
    "090004"
    "36001a"
    "3503190100"
    "35131c0000000300001000800000805f9b34fb0803"
    "090100250b53657269616c20506f7274");

struct RecordCase {
  const char* name;
  QByteArray bytes;
  int channel;  // 0: none
};

class SdpRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(SdpRecordTest, ChannelFromTheProtocolDescriptorList) {
  const RecordCase& c = GetParam();
  EXPECT_EQ(RfcommChannelOf(c.bytes).value_or(0), c.channel);
}

QByteArray Replaced(QByteArray bytes, const char* fromHex, const char* toHex) {
  return bytes.replace(QByteArray::fromHex(fromHex), QByteArray::fromHex(toHex));
}

INSTANTIATE_TEST_SUITE_P(
    Records, SdpRecordTest,
    ::testing::Values(
        RecordCase{"FileTransfer", kFileTransferRecord, 10}, RecordCase{"DialUp", kDialUpRecord, 1},
        RecordCase{"SerialBehindARecordWithoutProtocols", kSerialRecords, 3},
        RecordCase{"OneRecordAlone", kFileTransferRecord.mid(2), 10},
        RecordCase{"NoRecord", QByteArray::fromHex("3500"), 0},
        RecordCase{"Empty", QByteArray(), 0},
        RecordCase{"NotASequence", QByteArray::fromHex("0801"), 0},
        RecordCase{"ChannelZero", Replaced(kDialUpRecord, "1900030801", "1900030800"), 0},
        RecordCase{"ChannelBeyondThirty", Replaced(kDialUpRecord, "1900030801", "190003081f"), 0},
        RecordCase{"L2capOnly", Replaced(kDialUpRecord, "1900030801", "1900040801"), 0},
        RecordCase{"LengthBeyondTheBytes", Replaced(kSerialRecords, "36001a", "3600ff"), 0},
        RecordCase{"OuterLengthBeyondTheBytes", QByteArray::fromHex("37ffffffff35"), 0},
        RecordCase{"Truncated", kFileTransferRecord.left(40), 0}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(SdpRecordDamageTest, NoPrefixAndNoChangedByteReadsPastTheBytes) {
  for (const QByteArray& record : {kFileTransferRecord, kDialUpRecord, kSerialRecords}) {
    for (qsizetype size = 0; size < record.size(); ++size) {
      // Copies, so a read past the end is one past the allocation.
      const QByteArray prefix(record.constData(), size);
      EXPECT_FALSE(RfcommChannelOf(prefix).has_value()) << size;
    }
    for (qsizetype at = 0; at < record.size(); ++at) {
      for (int value : {0x00, 0x08, 0x35, 0x36, 0x37, 0x3d, 0xff}) {
        QByteArray changed = record;
        changed[at] = static_cast<char>(value);
        const auto channel = RfcommChannelOf(changed);
        if (channel) {
          EXPECT_TRUE(*channel >= 1 && *channel <= 30);
        }
      }
    }
  }
}

// A channel given on the command line: the phone's SDP answers tell which
// service it carries.
TEST(ServiceOnChannelTest, TheRecordThatNamesTheChannelTellsItsService) {
  using telefilo::PhoneService;
  const QList<std::pair<PhoneService, QByteArray>> answers = {
      {PhoneService::FileTransfer, kFileTransferRecord},
      {PhoneService::DialUp, kDialUpRecord},
      {PhoneService::SerialPort, kSerialRecords}};
  struct Case {
    int channel;
    std::optional<PhoneService> service;
  } cases[] = {{10, PhoneService::FileTransfer},
               {1, PhoneService::DialUp},
               {3, PhoneService::SerialPort},
               {7, std::nullopt}};
  for (const Case& c : cases)
    EXPECT_EQ(telefilo::ServiceOnChannel(answers, c.channel), c.service) << c.channel;
  // A phone without a File Transfer record.
  EXPECT_EQ(telefilo::ServiceOnChannel({{PhoneService::FileTransfer, QByteArray::fromHex("3500")},
                                        {PhoneService::DialUp, kDialUpRecord}},
                                       1),
            PhoneService::DialUp);
}

// The phone on the far side of a socket pair, as on an RFCOMM channel.
class BluetoothChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    telefilo::Pacing::SetScale(0.03);
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("Pictures"));
    QFile file(root.filePath(QStringLiteral("hello.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello, phone");
    link.state.ListingLines.emplace();
  }

  void TearDown() override {
    link.port.PortClose();
    sim.reset();
    telefilo::Pacing::SetScale(1.0);
  }

  void StartPhone(bool fileTransfer, telefilo::sim::Maker maker = telefilo::sim::Maker::Motorola) {
    telefilo::sim::PhoneSimOptions options;
    options.maker = maker;
    options.root = root.path().toStdString();
    options.record = true;
    options.socket = true;
    // On its File Transfer channel a phone speaks OBEX from the first byte.
    options.startInObex = fileTransfer;
    sim = std::make_unique<telefilo::sim::PhoneSim>(options);
    const int fd = sim->TakeClientSocket();
    ASSERT_GE(fd, 0);
    link.port.SetPortNum(QStringLiteral("bt:00:11:22:33:44:55/10"));
    link.port.AdoptDescriptor(fd);
    link.speaksObex = fileTransfer;
  }

  QStringList RootCaptions() {
    QStringList captions;
    for (const telefilo::RemoteRow& row : telefilo::RefreshRemoteList(link))
      captions.append(row.caption);
    captions.sort();
    return captions;
  }

  QTemporaryDir root;
  std::unique_ptr<telefilo::sim::PhoneSim> sim;
  RecordingUser user;
  telefilo::Link link{user};
};

TEST_F(BluetoothChannelTest, FileTransferSendsConnectAtOnceAndListsTheRoot) {
  StartPhone(true);
  ASSERT_EQ(telefilo::ObexConnect(link), ConnectOutcome::Connected)
      << user.messages.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(link.state.PhoneDelay, 700);
  EXPECT_TRUE(sim->ReceivedAtCommands().empty());
  const auto packets = sim->ReceivedPackets();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0], Bytes(telefilo::ConnectTemplate.begin(), telefilo::ConnectTemplate.end()));
  EXPECT_EQ(RootCaptions(), (QStringList{QStringLiteral("Pictures"), QStringLiteral("hello.txt")}));
  telefilo::ObexDisconnect(link);
  EXPECT_FALSE(link.state.IsConnected);
  EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(QStringLiteral(" | ")).toStdString();
}

// A File Transfer channel whose service SDP did not tell: the probe finds
// OBEX there, before and after a DISCONNECT, as it would a Siemens modem
// left in OBEX mode (the simulated Siemens stands in for the channel that
// never leaves OBEX). On a socket it is no modem: the session must not end
// with "+++" sent into the OBEX server.
TEST_F(BluetoothChannelTest, AnUntoldObexChannelIsNoSiemensModem) {
  StartPhone(true, telefilo::sim::Maker::Siemens);
  link.speaksObex = false;
  ASSERT_EQ(telefilo::ObexConnect(link), ConnectOutcome::Connected)
      << user.messages.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(link.modeSwitch, telefilo::ObexSwitch::None);
  EXPECT_EQ(link.state.PhoneDelay, 700);
  EXPECT_EQ(RootCaptions(), (QStringList{QStringLiteral("Pictures"), QStringLiteral("hello.txt")}));
  telefilo::ObexDisconnect(link);
  EXPECT_TRUE(sim->ReceivedAtCommands().empty());
  EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(BluetoothChannelTest, SerialPortRunsTheAtDialogueFirst) {
  StartPhone(false);
  ASSERT_EQ(telefilo::ObexConnect(link), ConnectOutcome::Connected)
      << user.messages.join(QStringLiteral(" | ")).toStdString();
  const std::vector<std::string> dialogue = {"ATZ", "ATZ", "AT+GMM", "AT+MODE=22"};
  EXPECT_EQ(sim->ReceivedAtCommands(), dialogue);
  EXPECT_EQ(RootCaptions(), (QStringList{QStringLiteral("Pictures"), QStringLiteral("hello.txt")}));
  telefilo::ObexDisconnect(link);
}

TEST_F(BluetoothChannelTest, APhoneThatGoesAwayClosesThePortWithAMessage) {
  StartPhone(true);
  ASSERT_EQ(telefilo::ObexConnect(link), ConnectOutcome::Connected);
  sim.reset();  // switched off: the far end closes
  // Writing to the closed socket raises no SIGPIPE; the port says it is gone.
  try {
    telefilo::RefreshRemoteList(link);
    FAIL() << "no error";
  } catch (const telefilo::PortError& error) {
    EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String("bt:00:11:22:33:44:55/10")))
        << error.what();
  }
  EXPECT_FALSE(link.port.IsOpen());
}

// A dropped link is told in the words of what the port was opened from.
TEST(LinkLostTextTest, ABluetoothLinkIsNoCable) {
  struct Case {
    const char* port;
    const char* says;
    const char* saysNot;
  } cases[] = {
      {"bt:00:11:22:33:44:55/10", "Bluetooth link to the phone", "cable"},
      {"/dev/ttyACM0", "the cable was pulled", "Bluetooth"},
  };
  for (const Case& c : cases) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    telefilo::SerialPort port;
    port.SetPortNum(QString::fromLatin1(c.port));
    port.AdoptDescriptor(pair[0]);
    ::close(pair[1]);  // the far side goes away
    QString text;
    try {
      port.WaitForReceived(1, std::chrono::milliseconds(2000));
      port.PortReceivedCount();
    } catch (const telefilo::PortError& error) {
      text = QString::fromUtf8(error.what());
    }
    EXPECT_TRUE(text.contains(QLatin1String(c.says))) << c.port << ": " << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String(c.saysNot))) << c.port << ": " << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(c.port))) << text.toStdString();
    EXPECT_FALSE(port.IsOpen());
  }
}

TEST(BluetoothPortNameTest, TheConnectionNamesItsChannel) {
  telefilo::BluetoothConnection connection;
  connection.channel = 10;
  connection.service = telefilo::PhoneService::FileTransfer;
  EXPECT_TRUE(connection.SpeaksObex());
  EXPECT_EQ(connection.PortName(QStringLiteral("00:11:22:33:44:55")),
            QStringLiteral("bt:00:11:22:33:44:55/10"));
  connection.service = telefilo::PhoneService::DialUp;
  EXPECT_FALSE(connection.SpeaksObex());
}

TEST(BluetoothFailureTest, EachReasonHasItsAdvice) {
  struct Case {
    int error;
    const char* words;
  } cases[] = {
      {EHOSTUNREACH, "adapter is off"}, {EHOSTDOWN, "out of reach or switched off"},
      {ETIMEDOUT, "out of reach"},      {ECONNREFUSED, "refused the connection"},
      {EACCES, "not paired"},           {EAFNOSUPPORT, "no Bluetooth support"},
  };
  for (const Case& c : cases) {
    const QString text = telefilo::BluetoothFailure(QStringLiteral("00:11:22:33:44:55"), c.error);
    EXPECT_TRUE(text.contains(QLatin1String(c.words))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("00:11:22:33:44:55"))) << text.toStdString();
  }
}

}  // namespace
