// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>

#include "Framing.h"
#include "ObexServer.h"
#include "SimClient.h"

namespace telefilo::sim::test {
namespace {

namespace fs = std::filesystem;

// Random requests, shaped enough to reach the header readers, must always get
// a well-formed answer within the largest packet, and must never touch
// anything outside the phone's folder.
TEST(ObexServerFuzz, RandomRequestsGetWellFormedAnswers) {
  // The phone's root is a subfolder, so outside.txt sits just beyond its reach and shows whether
  // any request escaped the root.
  TempFolder outer;
  const fs::path root = outer.Path() / "phone";
  fs::create_directories(root / "Sub");
  outer.AddFile("phone/a.jpg", Pattern(700));
  outer.AddFile("outside.txt", Ascii("keep"));

  ObexServer server(root);
  // A 512-byte largest packet makes the size bound checked on every answer small enough that GETs
  // of the 700-byte file must be split.
  server.SetMaxPacket(512);
  const Bytes connect(ConnectTemplate.begin(), ConnectTemplate.end());
  // The session must be connected first, or nearly every request would just be refused before its
  // headers are read.
  ASSERT_EQ(server.Handle(connect).bytes.at(0), 0xA0);

  // A fixed seed makes every run send the same packet sequence, so a failing round number can be
  // reproduced.
  std::mt19937 random(12345);
  auto byte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
  const uint8_t opcodes[] = {0x80, 0x81, 0x83, 0x02, 0x82, 0x85, 0xFF, 0x03, 0x00};
  const uint8_t headerIds[] = {0x01, 0x42, 0x46, 0x48, 0x49, 0xC3, 0xCB, 0x4A, 0x97, 0x05};

  for (int round = 0; round < 20000; ++round) {
    Bytes packet{opcodes[random() % std::size(opcodes)], 0, 0};
    // CONNECT gets 4 bytes of fields (version, flags, 2-byte largest packet) and SETPATH gets 2
    // (flags and constants), as the real requests carry before their headers.
    if (packet[0] == 0x85 || packet[0] == 0x80) {
      for (int i = 0; i < (packet[0] == 0x80 ? 4 : 2); ++i) packet.push_back(byte());
    }
    const int headers = static_cast<int>(random() % 4);
    for (int h = 0; h < headers; ++h) {
      const uint8_t id = headerIds[random() % std::size(headerIds)];
      packet.push_back(id);
      // The top two bits of an OBEX header id set its shape: 3 means a 4-byte value, 2 means one
      // byte, and 0 or 1 means a 2-byte length follows. For example, 0xCB >> 6 is 3 and 0x97 >> 6
      // is 2.
      if ((id >> 6) == 3) {
        for (int i = 0; i < 4; ++i) packet.push_back(byte());
      } else if ((id >> 6) == 2) {
        packet.push_back(byte());
      } else {
        const std::size_t size = random() % 12;
        // Mostly true lengths, sometimes lies.
        const uint16_t length = random() % 5 == 0 ? byte() : static_cast<uint16_t>(size + 3);
        packet.push_back(static_cast<uint8_t>(length >> 8));
        packet.push_back(static_cast<uint8_t>(length));
        // About one byte in three is zero, so text headers often contain terminators in odd
        // places.
        for (std::size_t i = 0; i < size; ++i) packet.push_back(random() % 3 ? byte() : 0);
      }
    }
    WriteU16(packet.data() + 1, static_cast<uint16_t>(packet.size()));
    // Real requests now and then, so GETs run and get continued or cut off.
    switch (random() % 12) {
      case 0:
        packet = ListingRequest();
        break;
      case 1:
        packet = GetFileRequest(u"a.jpg");
        break;
      case 2:
        packet = SetPathChild(u"Sub");
        break;
      case 3:
      case 4:
        packet = {0x83, 0x00, 0x03};
        break;
      default:
        break;
    }

    const auto answer = server.Handle(packet).bytes;
    ASSERT_GE(answer.size(), 3u) << round;
    ASSERT_LE(answer.size(), 512u) << round;
    // The answer's own length field must equal the bytes actually read.
    ASSERT_EQ(ReadU16(answer.data() + 1), answer.size()) << round;
    // About once in 200 rounds the test disconnects (0x81), expects the server to fall back to AT
    // mode, and then connects again. This exercises state reset between sessions.
    if (random() % 200 == 0) {
      ASSERT_TRUE(server.Handle(Bytes{0x81, 0x00, 0x03}).backToAtMode);
      ASSERT_EQ(server.Handle(connect).bytes.at(0), 0xA0);
    }
  }
  EXPECT_EQ(outer.ReadFile("outside.txt"), Ascii("keep"));
  // a.jpg keeping its 700 bytes shows that the random PUTs never overwrote it.
  EXPECT_EQ(outer.ReadFile("phone/a.jpg").size(), 700u);
}

}  // namespace
}  // namespace telefilo::sim::test
