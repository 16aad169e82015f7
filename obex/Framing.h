// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>

namespace telefilo {

// The one packet buffer's size; also the largest packet the program announces.
inline constexpr std::size_t kPacketBufferSize = 8192;

// Request opcodes (bit 0x80 is the final bit).
inline constexpr uint8_t kOpConnect = 0x80;
inline constexpr uint8_t kOpDisconnect = 0x81;
inline constexpr uint8_t kOpGet = 0x83;
inline constexpr uint8_t kOpPut = 0x02;
inline constexpr uint8_t kOpPutFinal = 0x82;
inline constexpr uint8_t kOpSetPath = 0x85;
inline constexpr uint8_t kOpAbort = 0xFF;

// Header identifiers; the top two bits give the form.
inline constexpr uint8_t kHeaderName = 0x01;
inline constexpr uint8_t kHeaderType = 0x42;
inline constexpr uint8_t kHeaderTarget = 0x46;
inline constexpr uint8_t kHeaderBody = 0x48;
inline constexpr uint8_t kHeaderEndOfBody = 0x49;
inline constexpr uint8_t kHeaderLength = 0xC3;
inline constexpr uint8_t kHeaderConnectionId = 0xCB;

// Response codes the program knows.
inline constexpr uint8_t kRespContinueNotFinal = 0x10;
inline constexpr uint8_t kRespSuccessNotFinal = 0x20;
inline constexpr uint8_t kRespContinue = 0x90;
inline constexpr uint8_t kRespSuccess = 0xA0;

// UUID F9EC7BC4-953C-11D2-984E-525400DC9E09 of the OBEX folder-browsing service.
inline constexpr std::array<uint8_t, 16> FolderBrowsingTarget = {
    0xF9, 0xEC, 0x7B, 0xC4, 0x95, 0x3C, 0x11, 0xD2, 0x98, 0x4E, 0x52, 0x54, 0x00, 0xDC, 0x9E, 0x09};

inline constexpr std::array<uint8_t, 26> ConnectTemplate = {
    0x80, 0x00, 0x1A,        // CONNECT, length 26
    0x12, 0x00, 0x20, 0x00,  // version 1.2, flags, largest packet 8192
    0x46, 0x00, 0x13,        // Target header, length 19
    0xF9, 0xEC, 0x7B, 0xC4, 0x95, 0x3C, 0x11, 0xD2, 0x98, 0x4E, 0x52, 0x54, 0x00, 0xDC, 0x9E, 0x09};

inline constexpr std::array<uint8_t, 8> DisconnectTemplate = {0x81, 0x00, 0x08, 0xCB,
                                                              0x00, 0x00, 0x00, 0x00};

inline constexpr std::array<uint8_t, 3> GetContinuePacket = {0x83, 0x00, 0x03};
inline constexpr std::array<uint8_t, 3> AbortPacket = {0xFF, 0x00, 0x03};

using ResponseCodeSet = std::bitset<256>;

// All twelve codes the reader recognises as the start of an answer.
const ResponseCodeSet& AcceptedResponseCodes();
// The eight of them that end a transaction with a message.
const ResponseCodeSet& ErrorResponseCodes();

// The text shown for an error code; empty for any other byte.
QString ResponseCodeMessage(uint8_t code);

// A name that cannot travel in a Name header.
class NameHeaderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kMaxNameUnits = 255;

// Writes a Name header for `name` at `offset` of `buffer`: 0x01, the header
// length 2n + 5, the n UTF-16 code units high byte first, then 00 00. n counts
// code units, so a character outside the BMP takes two. Returns 2n + 5.
// Throws NameHeaderError for an empty name, one over 255 code units, or one
// that does not fit in the buffer from `offset`.
int EncodeNameHeader(std::span<uint8_t> buffer, std::size_t offset, const QString& name);

// Reads a big-endian 16-bit number.
inline uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

inline void WriteU16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value >> 8);
  p[1] = static_cast<uint8_t>(value & 0xFF);
}

// One header found while walking the headers of a packet.
struct HeaderView {
  uint8_t id = 0;
  std::span<const uint8_t> value;  // text and byte-sequence data, or the 4 number bytes
  std::size_t size = 0;            // bytes the whole header takes
};

// Reads the header that starts at `offset` of `bytes`, by its form and length.
// Returns nothing when the header does not fit in `bytes` or its length field
// is impossible; every length comes from the phone and is checked here.
std::optional<HeaderView> ReadHeader(std::span<const uint8_t> bytes, std::size_t offset);

}  // namespace telefilo
