// SPDX-License-Identifier: GPL-3.0-or-later
#include "Framing.h"
#include "PhoneSimFixture.h"

namespace telefilo::sim::test {
namespace {

class ObexSessionTest : public PhoneSimTest {};

Bytes Target() { return Bytes(FolderBrowsingTarget.begin(), FolderBrowsingTarget.end()); }

// Builds the CONNECT success answer. Its 31-byte length is 3 for the head, 4 for version 0x10,
// flags and the 2-byte largest packet, 5 for the Connection ID header with value 1, and 19 for the
// Who header (3 bytes plus the 16-byte target). The 19 is the 0x13 in the Who header's length
// field.
Bytes ExpectedConnectAnswer(uint16_t maxPacket) {
  Bytes answer{0xA0,
               0x00,
               0x1F,
               0x10,
               0x00,
               static_cast<uint8_t>(maxPacket >> 8),
               static_cast<uint8_t>(maxPacket & 0xFF),
               0xCB,
               0x00,
               0x00,
               0x00,
               0x01,
               0x4A,
               0x00,
               0x13};
  const Bytes target = Target();
  answer.insert(answer.end(), target.begin(), target.end());
  return answer;
}

TEST_F(ObexSessionTest, ConnectIsAcceptedWithConnectionIdAndWho) {
  ASSERT_EQ(client->Command("AT+MODE=22"), std::vector<std::string>{"OK"});
  // The default largest packet the phone announces is 8192.
  EXPECT_EQ(client->Exchange(ConnectRequest()), ExpectedConnectAnswer(8192));
  EXPECT_EQ(phone->ReceivedPackets(), std::vector<Bytes>{ConnectRequest()});
}

TEST_F(ObexSessionTest, ConnectAnnouncesTheConfiguredLargestPacket) {
  phone->SetMaxPacket(1024);
  ASSERT_EQ(client->Command("AT+MODE=22"), std::vector<std::string>{"OK"});
  EXPECT_EQ(client->Exchange(ConnectRequest()), ExpectedConnectAnswer(1024));
}

TEST_F(ObexSessionTest, ConnectWithoutTheRightTargetIsRefused) {
  Bytes wrongTarget = Target();
  // Flipping the last of the 16 target bytes keeps the length right, so only the content
  // comparison can reject it.
  wrongTarget[15] ^= 0xFF;
  const struct {
    const char* what;
    Bytes request;
    uint8_t code;
  } cases[] = {
      {"no target", Packet(0x80, {{0x10, 0x00, 0x20, 0x00}}), 0xC3},
      {"wrong target", Packet(0x80, {{0x10, 0x00, 0x20, 0x00}, Packet(0x46, {wrongTarget})}), 0xC3},
      {"short target", Packet(0x80, {{0x10, 0x00, 0x20, 0x00}, Packet(0x46, {{0xF9, 0xEC}})}),
       0xC3},
      {"no connect fields", Packet(0x80, {{0x10}}), 0xC0},
      {"header past the end", Packet(0x80, {{0x10, 0x00, 0x20, 0x00, 0x46, 0x00, 0x40, 0xF9}}),
       0xC0},
  };
  ASSERT_EQ(client->Command("AT+MODE=22"), std::vector<std::string>{"OK"});
  for (const auto& c : cases) {
    EXPECT_EQ(client->Exchange(c.request), (Bytes{c.code, 0x00, 0x03})) << c.what;
  }
  // Still not connected: the folder service refuses to work.
  EXPECT_EQ(client->Exchange(ListingRequest()), (Bytes{0xC3, 0x00, 0x03}));
}

TEST_F(ObexSessionTest, DisconnectReturnsToAtMode) {
  // Connect() asserts the CONNECT succeeded, so the phone is in OBEX mode from here on.
  Connect();
  ASSERT_TRUE(phone->InObexMode());
  EXPECT_EQ(client->Exchange(Bytes(DisconnectTemplate.begin(), DisconnectTemplate.end())),
            (Bytes{0xA0, 0x00, 0x03}));
  EXPECT_FALSE(phone->InObexMode());
  // ATZ answered with OK proves the line really parses AT commands again after the disconnect.
  EXPECT_EQ(client->Command("ATZ"), std::vector<std::string>{"OK"});
  // A second session starts again at the root.
  Connect();
  // The folder state of the first session does not carry into the second: the phone is back at the
  // root.
  EXPECT_EQ(phone->CurrentFolder(), "/");
}

TEST_F(ObexSessionTest, SetPathMovesThroughTheFolders) {
  Connect();
  const struct {
    const char* what;
    Bytes request;
    uint8_t code;
    const char* folder;
  } steps[] = {
      {"parent of the root", SetPathParent(), 0xC4, "/"},
      {"into Pictures", SetPathChild(u"Pictures"), 0xA0, "/Pictures"},
      {"into Old", SetPathChild(u"Old"), 0xA0, "/Pictures/Old"},
      {"missing child", SetPathChild(u"Nope"), 0xC4, "/Pictures/Old"},
      {"a file is no folder", SetPathChild(u"a.jpg"), 0xC4, "/Pictures/Old"},
      {"parent", SetPathParent(), 0xA0, "/Pictures"},
      {"root", SetPathRoot(), 0xA0, "/"},
      {"into Sounds", SetPathChild(u"Sounds"), 0xA0, "/Sounds"},
      {"root without a Name header", Packet(0x85, {{0x02, 0x00}, ConnectionId()}), 0xA0, "/"},
      {"dot dot", SetPathChild(u".."), 0xC0, "/"},
      {"dot", SetPathChild(u"."), 0xC0, "/"},
      {"slash inside", SetPathChild(u"Pictures/Old"), 0xC0, "/"},
      {"leading slash", SetPathChild(u"/tmp"), 0xC0, "/"},
      {"odd name length", Packet(0x85, {{0x02, 0x00}, {0x01, 0x00, 0x06, 0x00, 0x41, 0x00}}), 0xC0,
       "/"},
      {"unpaired surrogate", SetPathChild(u"\xD800"), 0xC0, "/"},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(client->Exchange(step.request), (Bytes{step.code, 0x00, 0x03})) << step.what;
    EXPECT_EQ(phone->CurrentFolder(), step.folder) << step.what;
  }
}

TEST_F(ObexSessionTest, SetPathIntoANonAsciiFolder) {
  // The folder on disk is named in UTF-8, while the request names it in UTF-16. The phone must
  // convert between the two to find it, and report the path in UTF-8.
  std::filesystem::create_directories(memory.Path() / "M\xC3\xBAsica");
  Connect();
  EXPECT_EQ(client->Exchange(SetPathChild(u"M\u00FAsica")), (Bytes{0xA0, 0x00, 0x03}));
  EXPECT_EQ(phone->CurrentFolder(), "/M\xC3\xBAsica");
}

TEST_F(ObexSessionTest, UnknownOpcodesAreNotImplemented) {
  Connect();
  // 0x84 and 0x86 are unassigned final opcodes, and 0x03 and 0x41 are non-final ones. All of them
  // must get 0xD1 rather than a silent failure.
  for (uint8_t opcode : {0x84, 0x03, 0x86, 0x41}) {
    EXPECT_EQ(client->Exchange({opcode, 0x00, 0x03}), (Bytes{0xD1, 0x00, 0x03})) << int{opcode};
  }
}

TEST_F(ObexSessionTest, LengthBelowThreeCountsAsThree) {
  Connect();
  // An ABORT whose length field says 0 or 1 is read as a bare 3-byte packet. The next exchange
  // lining up proves no extra bytes were waited for or skipped.
  EXPECT_EQ(client->Exchange({0xFF, 0x00, 0x00}), (Bytes{0xA0, 0x00, 0x03}));
  EXPECT_EQ(client->Exchange({0xFF, 0x00, 0x01}), (Bytes{0xA0, 0x00, 0x03}));
}

TEST_F(ObexSessionTest, RequestLargerThanTheLargestPacketIsRefusedWhole) {
  phone->SetMaxPacket(64);
  Connect();
  const Bytes put = Packet(0x82, {ConnectionId(), LengthHeader(80), NameHeader(u"big.bin"),
                                  BodyHeader(Pattern(80), true)});
  // The PUT goes past the 64-byte limit only because of its 80-byte body, so the refusal cannot
  // come from anything else.
  ASSERT_GT(put.size(), 64u);
  EXPECT_EQ(client->Exchange(put), (Bytes{0xC0, 0x00, 0x03}));
  EXPECT_FALSE(std::filesystem::exists(memory.Path() / "big.bin"));
  // The whole oversized packet was consumed: the next request is understood.
  EXPECT_EQ(client->Exchange(SetPathChild(u"Sounds")), (Bytes{0xA0, 0x00, 0x03}));
  EXPECT_EQ(phone->ReceivedPackets().back(), SetPathChild(u"Sounds"));
}

TEST_F(ObexSessionTest, AbortForgetsTheGetInProgress) {
  // With a 100-byte largest packet, the 1234-byte a.jpg cannot fit in one answer, so the first
  // answer is 0x90 (continue).
  phone->SetMaxPacket(100);
  Connect();
  EXPECT_EQ(client->Exchange(GetFileRequest(u"a.jpg"))[0], 0x90);
  EXPECT_EQ(client->Exchange({0xFF, 0x00, 0x03}), (Bytes{0xA0, 0x00, 0x03}));
  // After ABORT, a bare GET continue has no GET to carry on and is refused with 0xC0.
  EXPECT_EQ(client->Exchange({0x83, 0x00, 0x03}), (Bytes{0xC0, 0x00, 0x03}));
}

TEST_F(ObexSessionTest, RecordsEveryPacketByteForByte) {
  Connect();
  // Drops what Connect() left behind: the CONNECT packet and, as the final check expects, the
  // AT+MODE=22 command too.
  phone->ClearReceived();
  const std::vector<Bytes> requests = {SetPathChild(u"Pictures"), ListingRequest(),
                                       {0x83, 0x00, 0x03},        SetPathParent(),
                                       GetFileRequest(u"a.jpg"),  {0x83, 0x00, 0x03}};
  for (const auto& request : requests) client->Exchange(request);
  // Recording may lag behind the answers the client has read, so the test waits for the count
  // before comparing.
  ASSERT_TRUE(phone->WaitForPackets(requests.size(), kBound));
  EXPECT_EQ(phone->ReceivedPackets(), requests);
  EXPECT_TRUE(phone->ReceivedAtCommands().empty());
}

TEST_F(ObexSessionTest, RequestsSplitIntoSingleBytesAreAssembled) {
  ASSERT_EQ(client->Command("AT+MODE=22"), std::vector<std::string>{"OK"});
  // Each byte goes out in its own write, so the phone must collect the 26 bytes across many reads
  // before it answers.
  for (uint8_t byte : ConnectRequest()) {
    client->Write({byte});
  }
  EXPECT_EQ(client->ReadAnswer(), ExpectedConnectAnswer(8192));
}

}  // namespace
}  // namespace telefilo::sim::test

namespace telefilo::sim::test {

// The demo runs the phone for as long as its window stays open: without
// being asked to, the phone keeps no copy of what it received, only counts.
TEST(PhoneSimRecordTest, RequestsAreKeptOnlyWhenAsked) {
  TempFolder memory;
  memory.AddFile("a.jpg", Pattern(1234), FixedTime());
  PhoneSimOptions options;
  options.root = memory.Path();
  // options.record stays unset here, unlike in PhoneSimTest.
  PhoneSim phone(options);
  SimClient client(phone.SlavePath());
  ASSERT_EQ(client.Command("AT+MODE=22"), std::vector<std::string>{"OK"});
  ASSERT_FALSE(client.Exchange(ConnectRequest()).empty());
  for (int i = 0; i < 20; ++i) ASSERT_FALSE(client.Exchange({0x83, 0x00, 0x03}).empty());
  // 21 packets are the CONNECT plus the 20 GET continues; 1 AT command is AT+MODE=22. The counts
  // reach these numbers while both lists below stay empty.
  EXPECT_TRUE(phone.WaitForPackets(21, std::chrono::seconds(2)));
  EXPECT_TRUE(phone.WaitForAtCommands(1, std::chrono::seconds(2)));
  EXPECT_TRUE(phone.ReceivedPackets().empty());
  EXPECT_TRUE(phone.ReceivedAtCommands().empty());
}

}  // namespace telefilo::sim::test
