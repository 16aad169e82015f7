// SPDX-License-Identifier: GPL-3.0-or-later
// The transaction engine fed an arbitrary phone byte stream. The first byte
// chooses the request and its circumstances; the rest is what the phone says.
#include <QTemporaryFile>
#include <cstddef>
#include <cstdint>

#include "FolderListing.h"
#include "FuzzPhone.h"
#include "RemoteNavigation.h"
#include "RemoteRequests.h"
#include "Session.h"

using namespace telefilo;

namespace {

// Builds a PUT in PacketBuffer: opcode, a length written last, on the first packet the 0xCB header
// with four zero bytes and the Name header, then a body header carrying "data". With `final` the
// opcode and body header take their final forms.
void LoadPut(LinkState& state, bool first, bool final) {
  auto& b = state.PacketBuffer;
  std::size_t at = 0;
  b[at++] = final ? kOpPutFinal : kOpPut;
  // The two length bytes are skipped here and filled at the end, once the packet's size is known.
  at += 2;
  if (first) {
    for (int v : {0xCB, 0, 0, 0, 0}) b[at++] = static_cast<uint8_t>(v);
    at += static_cast<std::size_t>(EncodeNameHeader(b, at, QStringLiteral("up.jpg")));
  }
  b[at++] = final ? kHeaderEndOfBody : kHeaderBody;
  // 7 is the header byte, two length bytes and four data bytes.
  WriteU16(&b[at], 7);
  at += 2;
  for (char c : {'d', 'a', 't', 'a'}) b[at++] = static_cast<uint8_t>(c);
  WriteU16(&b[1], static_cast<uint16_t>(at));
  state.PacketLength = static_cast<uint16_t>(at);
}

void LoadFileGet(LinkState& state) {
  auto& b = state.PacketBuffer;
  // The opcode, two length bytes overwritten below, and the 0xCB header with four zero bytes; the
  // Name header follows at offset 8.
  const uint8_t head[] = {0x83, 0x00, 0x00, 0xCB, 0, 0, 0, 0};
  std::copy(std::begin(head), std::end(head), b.begin());
  const int name = EncodeNameHeader(b, sizeof head, QStringLiteral("photo.jpg"));
  WriteU16(b.data() + 1, static_cast<uint16_t>(sizeof head + name));
  state.PacketLength = static_cast<uint16_t>(sizeof head + name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Without the first byte there is no choice to make.
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  fuzz::SilentUser user;
  Link link(user);
  link.state.ListingLines.emplace();
  // Bit 0x40 picks the phone delay: 300 when set, 700 otherwise.
  link.state.PhoneDelay = (choice & 0x40) ? 300 : 700;
  link.state.IsConnected = true;
  fuzz::FedPort port(link, data + 1, size - 1);
  if (!port.ok()) return 0;
  // Now and then the user cancels at the first chance.
  link.state.AbortRequested = (choice & 0x80) != 0;
  try {
    // The low three bits pick the request; 6 and 7 both disconnect. For example 0xC3 cancels
    // early, uses delay 300 and uploads.
    switch (choice & 0x07) {
      case 0:
        link.state.LoadRequest(ConnectTemplate);
        link.Transact();
        break;
      case 1:
        RefreshRemoteList(link);
        break;
      case 2: {
        QTemporaryFile file;
        if (!file.open()) break;
        LoadFileGet(link.state);
        link.state.ReceivingToFile = true;
        link.state.TransferFile.setFileName(file.fileName());
        // The temporary file stays open in `file` and so exists while TransferFile writes to it by
        // name.
        if (link.state.TransferFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
          link.Transact();
        }
        link.state.TransferFile.close();
        link.state.ReceivingToFile = false;
        break;
      }
      case 3:
        link.state.UploadPending = true;
        LoadPut(link.state, true, false);
        // The final PUT goes out only if the first exchange succeeded and the upload is still
        // pending.
        if (link.Transact() && link.state.UploadPending) {
          LoadPut(link.state, false, true);
          link.Transact();
        }
        break;
      case 4:
        ChangeRemoteFolder(link, QStringLiteral("Pictures"));
        break;
      case 5:
        ChangeRemoteFolder(link, QStringLiteral(".."));
        break;
      default:
        ObexDisconnect(link);
        break;
    }
  } catch (const PortError&) {
    // The stream ended: the phone went away, as it may.
  }
  return 0;
}
