// SPDX-License-Identifier: GPL-3.0-or-later
#include "RemoteRequests.h"

namespace telefilo {

void BuildSetPathParent(LinkState& state) {
  state.LoadRequest(SetPathTemplate);
  state.PacketBuffer[3] = 0x03;
}

void BuildSetPathRoot(LinkState& state) { state.LoadRequest(SetPathRootTemplate); }

void BuildSetPathChild(LinkState& state, const QString& name) {
  // Encode first, so a refused name leaves the buffer's length field alone.
  std::array<uint8_t, 2 * kMaxNameUnits + 5> header{};
  const int headerLength = EncodeNameHeader(header, 0, name);
  state.LoadRequest(SetPathTemplate);
  // The Name header goes right after the template's 10 bytes, behind its Connection ID.
  std::copy_n(header.begin(), headerLength, state.PacketBuffer.begin() + SetPathTemplate.size());
  // The length field at bytes 1 and 2 is rewritten to cover template and header: a 12-byte header
  // gives 10 + 12 = 22.
  const auto length = static_cast<uint16_t>(SetPathTemplate.size() + headerLength);
  WriteU16(state.PacketBuffer.data() + 1, length);
  state.PacketLength = length;
}

void BuildSetPathCreateChild(LinkState& state, const QString& name) {
  // A NameHeaderError thrown here also skips the flag change below, so the buffer is left as it
  // was.
  BuildSetPathChild(state, name);
  state.PacketBuffer[3] = 0x00;  // without "don't create"
}

void BuildFolderListingGet(LinkState& state) { state.LoadRequest(FolderListingTemplate); }

}  // namespace telefilo
