// SPDX-License-Identifier: GPL-3.0-or-later
#include <thread>

#include "PhoneSimFixture.h"

namespace telefilo::sim::test {
namespace {

using Lines = std::vector<std::string>;

// A command and the whole list of lines expected in reply, the final OK or ERROR included.
struct AtCase {
  const char* command;
  Lines reply;
};

class AtDialogueTest : public PhoneSimTest {};

// Only the reply lines come back, never the command itself. Lower case is accepted. AT+MODE=2 is
// refused, because only AT+MODE=22 switches.
TEST_F(AtDialogueTest, AnswersEachCommandWithoutEcho) {
  const AtCase cases[] = {
      {"ATZ", {"OK"}},      {"AT+GMM", {"+GMM: \"MODEL=V3\"", "OK"}},
      {"atz", {"OK"}},      {"AT+CGMI", {"+CGMI: \"Motorola CE, Copyright 2000\"", "OK"}},
      {"HELLO", {"ERROR"}}, {"AT+MODE=2", {"ERROR"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client->Command(c.command), c.reply) << c.command;
  }
  EXPECT_FALSE(phone->InObexMode());
}

TEST_F(AtDialogueTest, RepliesAreTextThenCrLfByteForByte) {
  client->WriteText("AT+GMM\r\n");
  const std::string expected = "+GMM: \"MODEL=V3\"\r\nOK\r\n";
  // This compares exact bytes: each line ends in CR LF, and there is nothing before the first
  // line.
  EXPECT_EQ(Text(client->Read(expected.size())), expected);
}

TEST_F(AtDialogueTest, ModelLineCanBeSetWhileRunning) {
  phone->SetModelLine("+GMM: \"MODEL=V600\"");
  EXPECT_EQ(client->Command("AT+GMM"), (Lines{"+GMM: \"MODEL=V600\"", "OK"}));
}

// Empty lines and bare LFs are skipped, and a CR alone ends "ATZ". So only two ATZ commands are
// recorded, and only one OK is waiting before the next command.
TEST_F(AtDialogueTest, EmptyLinesAndBareLineFeedsAreIgnored) {
  client->WriteText("\r\n\r\n\nATZ\r");
  EXPECT_EQ(client->ReadLine(), "OK");
  EXPECT_EQ(client->Command("ATZ"), Lines{"OK"});  // nothing else was queued before it
  EXPECT_EQ(phone->ReceivedAtCommands(), (Lines{"ATZ", "ATZ"}));
}

TEST_F(AtDialogueTest, ModeSwitchAnswersOkAndEntersObex) {
  EXPECT_EQ(client->Command("AT+MODE=22"), Lines{"OK"});
  EXPECT_TRUE(phone->InObexMode());
  EXPECT_EQ(phone->ReceivedAtCommands(), Lines{"AT+MODE=22"});
}

// The OBEX packet goes in the same write as the switch. Its answer starts with 0xA0, and the phone
// records the packet exactly as sent, with no LF in front of it.
TEST_F(AtDialogueTest, ObexRequestInTheSameWriteAsTheModeSwitchIsServed) {
  // The LF after the CR of AT+MODE=22 must not be taken for an OBEX opcode.
  Bytes bytes = Ascii("AT+MODE=22\r\n");
  const Bytes connect = ConnectRequest();
  bytes.insert(bytes.end(), connect.begin(), connect.end());
  client->Write(bytes);
  EXPECT_EQ(client->ReadLine(), "OK");
  const Bytes answer = client->ReadAnswer();
  ASSERT_EQ(answer.size(), 31u);
  EXPECT_EQ(answer[0], 0xA0);
  EXPECT_EQ(phone->ReceivedPackets(), std::vector<Bytes>{connect});
}

// An overridden ERROR reply keeps the phone in AT mode, and later commands are answered as usual.
TEST_F(AtDialogueTest, OverriddenModeSwitchErrorStaysInAtMode) {
  phone->SetAtReply("AT+MODE=22", {"ERROR"});
  EXPECT_EQ(client->Command("AT+MODE=22"), Lines{"ERROR"});
  EXPECT_FALSE(phone->InObexMode());
  EXPECT_EQ(client->Command("ATZ"), Lines{"OK"});
}

// With an empty override the command gets no reply at all, but it is still recorded.
// ClearAtReplies brings back the built-in answer.
TEST_F(AtDialogueTest, CommandWithEmptyOverrideIsIgnored) {
  phone->SetAtReply("AT+GMM", {});
  client->WriteText("AT+GMM\r\nATZ\r\n");
  // The first reply on the line is the one to ATZ.
  EXPECT_EQ(client->ReadLine(), "OK");
  EXPECT_EQ(phone->ReceivedAtCommands(), (Lines{"AT+GMM", "ATZ"}));
  phone->ClearAtReplies();
  EXPECT_EQ(client->Command("AT+GMM"), (Lines{"+GMM: \"MODEL=V3\"", "OK"}));
}

TEST_F(AtDialogueTest, GarbageBeforeAttentionIsSkipped) {
  // A CONNECT sent before the mode switch is line noise to the modem.
  client->Write(ConnectRequest());
  // The CONNECT bytes before "AT" are dropped. No packet is recorded, and ATZ is answered at once.
  EXPECT_EQ(client->Command("ATZ"), Lines{"OK"});
  EXPECT_EQ(phone->ReceivedAtCommands(), Lines{"ATZ"});
  EXPECT_TRUE(phone->ReceivedPackets().empty());
}

TEST_F(AtDialogueTest, OverlongLineIsAnError) {
  // This line holds 1002 characters. The phone refuses it and still answers the next command.
  EXPECT_EQ(client->Command("AT" + std::string(1000, 'X')), Lines{"ERROR"});
  EXPECT_EQ(client->Command("ATZ"), Lines{"OK"});
}

// Each maker gets a fresh phone and client. Every command before the last must leave AT mode in
// place, including Siemens's AT^SQWE=0 and the lower-case at*eobex for SonyEricsson. Only the last
// command switches. The CONNECT after it is then answered with 0xA0.
TEST_F(AtDialogueTest, EachMakerAnswersItsOwnCommandsAndRefusesTheOthers) {
  const Lines kError = {"ERROR"};
  struct Case {
    Maker maker;
    std::vector<AtCase> answers;  // the last one is the maker's switch into OBEX
  };
  const Case cases[] = {
      {Maker::Motorola,
       {{"AT+GMI", {"+CGMI: \"Motorola CE, Copyright 2000\"", "OK"}},
        {"AT*EOBEX", kError},
        {"AT^SQWE?", kError},
        {"AT^SQWE=3", kError},
        {"AT+CPROT=?", kError},
        {"AT+CPROT=0", kError},
        {"AT+MODE=22", {"OK"}}}},
      {Maker::SonyEricsson,
       {{"AT+CGMI", {"SONY ERICSSON", "OK"}},
        {"AT+GMM", {"K750i", "OK"}},
        {"AT+MODE=22", kError},
        {"AT^SQWE?", kError},
        {"AT+CPROT=?", kError},
        {"AT+CPROT=0", kError},
        {"at*eobex", {"CONNECT"}}}},
      {Maker::Ericsson,
       {{"AT+GMI", {"ERICSSON", "OK"}},
        {"AT+CGMM", {"T68", "OK"}},
        {"AT+MODE=22", kError},
        {"AT^SQWE=3", kError},
        {"AT*EOBEX", {"CONNECT"}}}},
      {Maker::Siemens,
       {{"AT+CGMI", {"SIEMENS", "OK"}},
        {"AT+GMM", {"S55", "OK"}},
        {"AT+MODE=22", kError},
        {"AT*EOBEX", kError},
        {"AT+CPROT=?", kError},
        {"AT^SQWE?", {"^SQWE: 0", "OK"}},
        {"AT^SQWE=0", {"OK"}},
        {"AT^SQWE=3", {"OK"}}}},
      {Maker::Other,
       {{"AT+CGMI", {"PHONESIM", "OK"}},
        {"AT+GMM", {"Model: P100", "OK"}},
        {"AT+MODE=22", kError},
        {"AT*EOBEX", kError},
        {"AT^SQWE?", kError},
        {"AT+CPROT=?", {"+CPROT: (0)", "OK"}},
        {"AT+CPROT=0", {"CONNECT"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.maker));
    PhoneSimOptions options;
    options.root = memory.Path();
    options.maker = c.maker;
    // The new phone replaces the fixture's phone, so the client has to open the new phone's port.
    phone = std::make_unique<PhoneSim>(options);
    client = std::make_unique<SimClient>(phone->SlavePath());
    for (const AtCase& a : c.answers) {
      EXPECT_FALSE(phone->InObexMode()) << "before " << a.command;
      EXPECT_EQ(client->Command(a.command), a.reply) << a.command;
    }
    EXPECT_TRUE(phone->InObexMode());
    const Bytes answer = client->Exchange(ConnectRequest());
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[0], 0xA0);
  }
}

// The Siemens switch is given a 250 ms guard. Bytes sent right after AT^SQWE=3 get no answer.
// After the guard, OBEX works, and a DISCONNECT leaves the phone in OBEX mode. "+++" after a quiet
// guard period returns the phone to AT mode with OK, and it shows up in ReceivedAtCommands. While
// in mode 3, AT^SQWE=3 is refused. Sent in one write behind a packet, "+++" gets no OK, and the
// phone stays in OBEX mode.
TEST_F(AtDialogueTest, SiemensLeavesObexModeOnlyOnAnEscapeAfterAQuietLine) {
  constexpr auto kGuard = 250ms;
  phone->SetMaker(Maker::Siemens);
  phone->SetSwitchGuard(kGuard);
  EXPECT_EQ(client->Command("AT^SQWE=3"), Lines{"OK"});
  // Still switching over: what comes at once is lost.
  client->Write(ConnectRequest());
  // Reading one byte with a 50 ms limit returns nothing, because the request was not answered.
  EXPECT_TRUE(client->Read(1, 50ms).empty());
  std::this_thread::sleep_for(kGuard);
  ASSERT_EQ(client->Exchange(ConnectRequest()).at(0), 0xA0);
  EXPECT_EQ(client->Exchange(Packet(0x81, {ConnectionId()})), (Bytes{0xA0, 0x00, 0x03}));
  EXPECT_TRUE(phone->InObexMode()) << "a DISCONNECT leaves it in OBEX mode";

  std::this_thread::sleep_for(kGuard);
  client->WriteText("+++");
  EXPECT_EQ(client->ReadLine(), "OK");
  EXPECT_FALSE(phone->InObexMode());
  EXPECT_EQ(client->Command("AT^SQWE?"), (Lines{"^SQWE: 3", "OK"}));
  EXPECT_EQ(client->Command("AT^SQWE=3"), Lines{"ERROR"}) << "only from mode 0";
  EXPECT_EQ(client->Command("AT^SQWE=0"), Lines{"OK"});
  EXPECT_EQ(client->Command("AT^SQWE?"), (Lines{"^SQWE: 0", "OK"}));

  // An escape right behind other bytes is data.
  EXPECT_EQ(client->Command("AT^SQWE=3"), Lines{"OK"});
  std::this_thread::sleep_for(kGuard);
  Bytes bytes = Packet(0x81, {ConnectionId()});
  bytes.insert(bytes.end(), {'+', '+', '+'});
  client->Write(bytes);
  EXPECT_EQ(client->ReadAnswer(), (Bytes{0xA0, 0x00, 0x03}));
  EXPECT_EQ(client->ReadLine(100ms), "");
  EXPECT_TRUE(phone->InObexMode());
  EXPECT_EQ(phone->ReceivedAtCommands(), (Lines{"AT^SQWE=3", "+++", "AT^SQWE?", "AT^SQWE=3",
                                                "AT^SQWE=0", "AT^SQWE?", "AT^SQWE=3"}));
}

// The probe's length field, 0x0008, matches its eight bytes. In AT mode, the bytes before "AT" are
// skipped and ATZ is answered. In OBEX mode the whole probe is answered as one packet. The
// DISCONNECT that follows returns this phone to AT mode, and two packets are recorded.
TEST_F(AtDialogueTest, TheProbeIsAnAbortInObexModeAndAResetInCommandMode) {
  const Bytes probe = {0xFF, 0x00, 0x08, 0xCB, 'A', 'T', 'Z', '\r'};
  client->Write(probe);
  EXPECT_EQ(client->ReadLine(), "OK");
  EXPECT_EQ(phone->ReceivedAtCommands(), Lines{"ATZ"});

  PhoneSimOptions options;
  options.record = true;
  options.root = memory.Path();
  options.startInObex = true;
  phone = std::make_unique<PhoneSim>(options);
  client = std::make_unique<SimClient>(phone->SlavePath());
  EXPECT_TRUE(phone->InObexMode());
  EXPECT_EQ(client->Exchange(probe), (Bytes{0xA0, 0x00, 0x03}));
  EXPECT_EQ(client->Exchange(Packet(0x81, {ConnectionId()})), (Bytes{0xA0, 0x00, 0x03}));
  EXPECT_FALSE(phone->InObexMode());
  EXPECT_EQ(client->Command("ATZ"), Lines{"OK"});
  EXPECT_EQ(phone->ReceivedPackets().size(), 2u);
}

// Closing the port and opening it again keeps the phone answering.
TEST_F(AtDialogueTest, ClientCanCloseAndReopenThePort) {
  EXPECT_EQ(client->Command("ATZ"), Lines{"OK"});
  client.reset();
  client = std::make_unique<SimClient>(phone->SlavePath());
  EXPECT_EQ(client->Command("ATZ"), Lines{"OK"});
}

}  // namespace
}  // namespace telefilo::sim::test
