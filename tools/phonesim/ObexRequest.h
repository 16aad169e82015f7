// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace telefilo::sim {

// The headers of one received OBEX request, checked and decoded. Every length
// in the packet came from the client and is checked before use.
struct ObexRequest {
  uint8_t opcode = 0;
  bool malformed = false;  // a header ran past the packet or had an impossible length

  std::optional<std::string> name;  // Name, decoded to UTF-8; "" for an empty Name
  bool badName = false;             // a Name that is not valid UTF-16
  std::optional<std::string> type;  // Type, without its terminating NUL
  std::optional<std::vector<uint8_t>> target;
  std::optional<uint32_t> length;  // Length header

  bool hasBody = false;       // at least one Body header
  bool hasEndOfBody = false;  // an End-of-Body header
  std::vector<uint8_t> data;  // Body and End-of-Body data, in packet order
};

// Reads the headers of `packet` from `headersAt` on (3 for most requests,
// 7 for CONNECT, 5 for SETPATH). A packet shorter than `headersAt` is malformed.
ObexRequest ParseRequest(std::span<const uint8_t> packet, std::size_t headersAt);

// Decodes the value of a Name header: UTF-16 high byte first, usually ended by
// 00 00. Returns nothing for an odd length, an unpaired surrogate or a NUL
// inside the name.
std::optional<std::string> DecodeNameValue(std::span<const uint8_t> value);

// Whether `name` can only mean an entry of the current folder: not empty, not
// "." or "..", and without '/' or NUL.
bool IsPlainEntryName(const std::string& name);

}  // namespace telefilo::sim
