// SPDX-License-Identifier: GPL-3.0-or-later
#include "Framing.h"

namespace telefilo {

namespace {

// Builds a 256-bit set with one bit per listed code, so a byte is checked with a single
// test(byte).
ResponseCodeSet MakeSet(std::initializer_list<uint8_t> codes) {
  ResponseCodeSet set;
  for (uint8_t code : codes) set.set(code);
  return set;
}

}  // namespace

const ResponseCodeSet& AcceptedResponseCodes() {
  // Built once on the first call and then returned by reference; it holds the eight error codes
  // plus the four continue and success codes.
  static const ResponseCodeSet set =
      MakeSet({0x10, 0x20, 0x90, 0xA0, 0xB4, 0xC0, 0xC1, 0xC3, 0xC4, 0xC8, 0xCD, 0xCF});
  return set;
}

const ResponseCodeSet& ErrorResponseCodes() {
  static const ResponseCodeSet set = MakeSet({0xB4, 0xC0, 0xC1, 0xC3, 0xC4, 0xC8, 0xCD, 0xCF});
  return set;
}

// Each case is one of the error codes; any other byte gives an empty string.
QString ResponseCodeMessage(uint8_t code) {
  switch (code) {
    case 0xB4:
      return QStringLiteral("!!! Not modified !!!");
    case 0xC0:
      return QStringLiteral("!!! Bad request - Server couldn't understand request !!!");
    case 0xC1:
      return QStringLiteral("!!! Unauthorized - Access denied !!!");
    case 0xC3:
      return QStringLiteral("!!! Forbidden - Access unavailable !!!");
    case 0xC4:
      return QStringLiteral("!!! Not found - File or folder not found !!!");
    case 0xC8:
      return QStringLiteral("!!! Time out - Request time out !!!");
    case 0xCD:
      return QStringLiteral(
          "!!! Requested entity too large - Please check phone memory free space !!!");
    case 0xCF:
      return QStringLiteral("!!! Media type - Unsupported media type !!!");
    default:
      return {};
  }
}

int EncodeNameHeader(std::span<uint8_t> buffer, std::size_t offset, const QString& name) {
  const auto units = static_cast<std::size_t>(name.size());
  if (units == 0) throw NameHeaderError("An empty name cannot be sent to the phone.");
  if (units > static_cast<std::size_t>(kMaxNameUnits)) {
    throw NameHeaderError(
        QStringLiteral("The name \"%1...\" is longer than the 255 characters the phone accepts.")
            .arg(name.left(40))
            .toStdString());
  }
  // Example: "ab" is 2 units, so 3 bytes of id and length, 4 bytes of text and 2 closing zero
  // bytes make 9 = 2*2+5.
  const std::size_t length = 2 * units + 5;
  // The offset is tested first and then the room is found by subtraction, so offset + length can
  // never overflow.
  if (offset > buffer.size() || buffer.size() - offset < length) {
    throw NameHeaderError("The name does not fit into the packet.");
  }
  uint8_t* out = buffer.data() + offset;
  out[0] = kHeaderName;
  WriteU16(out + 1, static_cast<uint16_t>(length));
  std::size_t pos = 3;
  // A QString walks UTF-16 units, so a surrogate pair is written as two units, which matches the
  // count used for the length.
  for (QChar unit : name) {
    out[pos++] = static_cast<uint8_t>(unit.unicode() >> 8);
    out[pos++] = static_cast<uint8_t>(unit.unicode() & 0xFF);
  }
  out[pos++] = 0x00;
  out[pos++] = 0x00;
  return static_cast<int>(length);
}

std::optional<HeaderView> ReadHeader(std::span<const uint8_t> bytes, std::size_t offset) {
  if (offset >= bytes.size()) return std::nullopt;
  const std::size_t left = bytes.size() - offset;
  const uint8_t* p = bytes.data() + offset;
  HeaderView header;
  header.id = p[0];
  // The top two bits of the id choose the form: 0 and 1 carry a length field, 2 a single byte, 3
  // four bytes.
  switch (p[0] >> 6) {
    case 0:    // text
    case 1: {  // byte sequence
      if (left < 3) return std::nullopt;
      const std::size_t length = ReadU16(p + 1);
      // A length below 3 would not cover the id and the length field, and one past `left` would
      // run beyond the packet. Example: left 10 and length 12 returns nothing.
      if (length < 3 || length > left) return std::nullopt;
      header.value = bytes.subspan(offset + 3, length - 3);
      header.size = length;
      return header;
    }
    case 2:  // one byte
      if (left < 2) return std::nullopt;
      header.value = bytes.subspan(offset + 1, 1);
      header.size = 2;
      return header;
    default:  // four-byte number
      if (left < 5) return std::nullopt;
      header.value = bytes.subspan(offset + 1, 4);
      header.size = 5;
      return header;
  }
}

}  // namespace telefilo
