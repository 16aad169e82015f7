// SPDX-License-Identifier: GPL-3.0-or-later
#include "ObexRequest.h"

#include "Framing.h"

namespace telefilo::sim {

namespace {

// Encodes one code point, using 1 to 4 bytes by its range. Example: U+00E9 gives C3 A9. Callers
// pass only non-surrogate units or combined pairs, so 0x10FFFF is the largest input.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::optional<std::string> DecodeNameValue(std::span<const uint8_t> value) {
  // Each UTF-16 unit is two bytes, so an odd length cannot be a name.
  if (value.size() % 2 != 0) return std::nullopt;
  std::size_t units = value.size() / 2;
  auto unitAt = [&](std::size_t i) { return ReadU16(value.data() + 2 * i); };
  // Only one trailing 00 00 is dropped. A second one is then a NUL inside the name and is rejected
  // below. An empty value decodes to "", not to nothing.
  if (units > 0 && unitAt(units - 1) == 0) --units;  // the terminator

  std::string out;
  for (std::size_t i = 0; i < units; ++i) {
    const uint32_t unit = unitAt(i);
    if (unit == 0) return std::nullopt;
    // A high surrogate must be followed at once by a low one. Example: D83D DE00 gives 0x10000 +
    // (0x3D << 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= units) return std::nullopt;
      const uint32_t low = unitAt(i + 1);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

bool IsPlainEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

ObexRequest ParseRequest(std::span<const uint8_t> packet, std::size_t headersAt) {
  ObexRequest request;
  // The empty check guards the packet[0] read below.
  if (packet.empty() || packet.size() < headersAt) {
    request.malformed = true;
    return request;
  }
  request.opcode = packet[0];
  std::size_t offset = headersAt;
  while (offset < packet.size()) {
    const auto header = ReadHeader(packet, offset);
    // A header that cannot be read stops parsing. Headers decoded before it stay in the request,
    // but callers reject a malformed one.
    if (!header) {
      request.malformed = true;
      break;
    }
    offset += header->size;
    const auto value = header->value;
    switch (header->id) {
      case kHeaderName:
        request.name = DecodeNameValue(value);
        // If a packet carries several Name headers, the last one wins, and badName follows that
        // one.
        request.badName = !request.name.has_value();
        break;
      case kHeaderType: {
        std::string type(value.begin(), value.end());
        // Only a single trailing NUL is removed.
        if (!type.empty() && type.back() == '\0') type.pop_back();
        request.type = std::move(type);
        break;
      }
      case kHeaderTarget:
        request.target = std::vector<uint8_t>(value.begin(), value.end());
        break;
      case kHeaderLength:
        // Big-endian, so 00 00 01 00 gives 256.
        request.length = (uint32_t{value[0]} << 24) | (uint32_t{value[1]} << 16) |
                         (uint32_t{value[2]} << 8) | uint32_t{value[3]};
        break;
      case kHeaderBody:
        request.hasBody = true;
        // Several Body headers are joined in packet order, and End-of-Body data is appended after
        // them the same way.
        request.data.insert(request.data.end(), value.begin(), value.end());
        break;
      case kHeaderEndOfBody:
        request.hasEndOfBody = true;
        request.data.insert(request.data.end(), value.begin(), value.end());
        break;
      default:
        break;  // Connection ID and anything else the phone does not need
    }
  }
  return request;
}

}  // namespace telefilo::sim
