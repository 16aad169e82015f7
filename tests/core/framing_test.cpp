// SPDX-License-Identifier: GPL-3.0-or-later
#include "Framing.h"

#include <gtest/gtest.h>

#include <vector>

using namespace telefilo;

namespace {

// Writes the header at offset 0 of a full-size buffer filled with 0xEE, then trims the buffer to
// the length EncodeNameHeader returns, so each test compares exactly the header bytes and nothing
// past them.
std::vector<uint8_t> Encode(const QString& name) {
  std::vector<uint8_t> buffer(kPacketBufferSize, 0xEE);
  const int length = EncodeNameHeader(buffer, 0, name);
  buffer.resize(static_cast<size_t>(length));
  return buffer;
}

// Copies a fixed-size packet array into a vector, so EXPECT_EQ can compare it with a literal byte
// list and print both on a mismatch.
template <size_t N>
std::vector<uint8_t> Bytes(const std::array<uint8_t, N>& a) {
  return {a.begin(), a.end()};
}

}  // namespace

// Pins each fixed control packet to its exact bytes; ReadU16 reads the two bytes after the first
// one high byte first, as the name header cases below also show.
TEST(Framing, ControlPacketsByteForByte) {
  const std::vector<uint8_t> connect = {0x80, 0x00, 0x1A, 0x12, 0x00, 0x20, 0x00, 0x46, 0x00,
                                        0x13, 0xF9, 0xEC, 0x7B, 0xC4, 0x95, 0x3C, 0x11, 0xD2,
                                        0x98, 0x4E, 0x52, 0x54, 0x00, 0xDC, 0x9E, 0x09};
  EXPECT_EQ(Bytes(ConnectTemplate), connect);
  EXPECT_EQ(Bytes(DisconnectTemplate),
            (std::vector<uint8_t>{0x81, 0x00, 0x08, 0xCB, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Bytes(GetContinuePacket), (std::vector<uint8_t>{0x83, 0x00, 0x03}));
  EXPECT_EQ(Bytes(AbortPacket), (std::vector<uint8_t>{0xFF, 0x00, 0x03}));
  // Each packet's length field counts the whole packet.
  EXPECT_EQ(ReadU16(ConnectTemplate.data() + 1), ConnectTemplate.size());
  EXPECT_EQ(ReadU16(DisconnectTemplate.data() + 1), DisconnectTemplate.size());
}

// Each expected header is 0x01, a two-byte length counting the whole header, the UTF-16 units high
// byte first, and two zero bytes; "A" gives 3 + 2 + 2 = 7 bytes, "Жё" gives 3 + 4 + 2 = 9.
TEST(Framing, NameHeaderCarriesUtf16CodeUnitsHighByteFirst) {
  struct Case {
    QString name;
    std::vector<uint8_t> expected;
  } cases[] = {
      {QStringLiteral("A"), {0x01, 0x00, 0x07, 0x00, 0x41, 0x00, 0x00}},
      {QString::fromUtf8("é"), {0x01, 0x00, 0x07, 0x00, 0xE9, 0x00, 0x00}},
      {QString::fromUtf8("Жё"), {0x01, 0x00, 0x09, 0x04, 0x16, 0x04, 0x51, 0x00, 0x00}},
      // Outside the BMP: two surrogate units, and n counts both.
      {QString::fromUtf8("\U0001F600"), {0x01, 0x00, 0x09, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x00}},
  };
  // The name is streamed on failure so a mismatch says which of the four cases failed.
  for (const Case& c : cases) EXPECT_EQ(Encode(c.name), c.expected) << c.name.toStdString();
}

// 255 code units is the longest name accepted: 3 bytes of id and length, 2 × 255 = 510 bytes of
// name and the 2-byte terminator make 515, and that terminator sits at indices 513 and 514.
TEST(Framing, NameHeaderLengthLimits) {
  const std::vector<uint8_t> longest = Encode(QString(255, QLatin1Char('x')));
  ASSERT_EQ(longest.size(), 2u * 255 + 5);
  EXPECT_EQ(ReadU16(longest.data() + 1), 515);
  EXPECT_EQ(longest[513], 0x00);
  EXPECT_EQ(longest[514], 0x00);

  std::vector<uint8_t> buffer(kPacketBufferSize, 0xEE);
  // One unit over the limit and an empty name are both refused by throwing, not by a short or
  // empty header.
  EXPECT_THROW(EncodeNameHeader(buffer, 0, QString(256, QLatin1Char('x'))), NameHeaderError);
  EXPECT_THROW(EncodeNameHeader(buffer, 0, QString()), NameHeaderError);
  // A header that would run past the end of the buffer is refused, not written.
  EXPECT_THROW(EncodeNameHeader(buffer, kPacketBufferSize - 6, QStringLiteral("AB")),
               NameHeaderError);
  // "AB" needs 3 + 4 + 2 = 9 bytes but only 6 remain; the 0xEE fill still at the start offset
  // shows the refused call wrote nothing.
  EXPECT_EQ(buffer[kPacketBufferSize - 6], 0xEE);
}

// Checks that success codes have no message, that every error code is also an accepted code, and
// that unlisted codes are accepted by neither set.
TEST(Framing, ResponseCodeSetsAndMessages) {
  const uint8_t accepted[] = {0x10, 0x20, 0x90, 0xA0};
  const uint8_t errors[] = {0xB4, 0xC0, 0xC1, 0xC3, 0xC4, 0xC8, 0xCD, 0xCF};
  // Four success codes plus eight error codes make the twelve, so the two arrays below name the
  // accepted set in full and any code added or dropped changes a count.
  EXPECT_EQ(AcceptedResponseCodes().count(), 12u);
  EXPECT_EQ(ErrorResponseCodes().count(), 8u);
  for (uint8_t code : accepted) {
    EXPECT_TRUE(AcceptedResponseCodes().test(code));
    EXPECT_FALSE(ErrorResponseCodes().test(code));
    EXPECT_TRUE(ResponseCodeMessage(code).isEmpty());
  }
  for (uint8_t code : errors) {
    EXPECT_TRUE(AcceptedResponseCodes().test(code));
    EXPECT_TRUE(ErrorResponseCodes().test(code));
  }
  // 0xC5 lies between listed error codes, and 0xD0 and 0xD1 lie just above them; none of them is
  // accepted.
  for (uint8_t code : {0x00, 0xC5, 0xD0, 0xD1, 0xFF})
    EXPECT_FALSE(AcceptedResponseCodes().test(code));
  EXPECT_EQ(ResponseCodeMessage(0xC4),
            QStringLiteral("!!! Not found - File or folder not found !!!"));
  EXPECT_EQ(
      ResponseCodeMessage(0xCD),
      QStringLiteral("!!! Requested entity too large - Please check phone memory free space !!!"));
  EXPECT_EQ(ResponseCodeMessage(0xC0),
            QStringLiteral("!!! Bad request - Server couldn't understand request !!!"));
}

// ReadHeader returns an empty result whenever a header's bytes would reach beyond the span, so a
// caller can walk a packet header by header and stop on the first empty result.
TEST(Framing, ReadHeaderNeverReachesPastThePacket) {
  // Three headers follow one another: one of five bytes at offset 0, a Body at 5 whose length 5
  // covers its three-byte prefix plus "hi", and one at 10 whose length runs past the 14-byte end.
  const std::vector<uint8_t> rest = {0xC3, 0x00, 0x00, 0x10, 0x00,  // Length 4096
                                     0x48, 0x00, 0x05, 'h',  'i',   // Body "hi"
                                     0x49, 0x00, 0x09, 'x'};        // claims 9, has 4
  const std::span<const uint8_t> bytes(rest);
  auto length = ReadHeader(bytes, 0);
  ASSERT_TRUE(length);
  // `size` is the header's whole span, id included, so the next header starts at 0 + 5.
  EXPECT_EQ(length->size, 5u);
  auto body = ReadHeader(bytes, 5);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->id, kHeaderBody);
  // `value` holds only the payload after the id and the two length bytes.
  EXPECT_EQ(std::string(body->value.begin(), body->value.end()), "hi");
  EXPECT_FALSE(ReadHeader(bytes, 10));  // length beyond the packet
  EXPECT_FALSE(ReadHeader(bytes, 14));  // nothing left
  const std::vector<uint8_t> tooShort = {0x48, 0x00, 0x02};
  EXPECT_FALSE(ReadHeader(tooShort, 0));  // below its own three bytes
  // A header that has no length field of its own, like the five-byte one above, is refused when
  // the packet ends inside its number.
  const std::vector<uint8_t> cutNumber = {0xCB, 0x00, 0x00};
  EXPECT_FALSE(ReadHeader(cutNumber, 0));
}
