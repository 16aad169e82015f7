// SPDX-License-Identifier: GPL-3.0-or-later
// phonesim's request reader and server fed any client byte stream, cut into
// packets by their own length fields as the phone cuts them.
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "Framing.h"
#include "ObexRequest.h"
#include "ObexServer.h"

using namespace telefilo;

namespace {

const std::filesystem::path& Root() {
  static QTemporaryDir dir;
  static const std::filesystem::path root = [] {
    const std::filesystem::path path = dir.path().toStdString();
    std::filesystem::create_directories(path / "Pictures" / "2005");
    std::ofstream(path / "hello.txt") << "hello, phone";
    std::ofstream(path / "Pictures" / "a.jpg") << "jpeg";
    return path;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  sim::ObexServer server(Root());
  server.SetMaxPacket(size > 0 && (data[0] & 1) ? 255 : 8192);
  std::size_t at = 0;
  int packets = 0;
  while (size - at >= 3 && packets++ < 64) {
    const std::size_t length = std::max<std::size_t>(ReadU16(data + at + 1), 3);
    if (length > size - at) break;
    const std::span<const uint8_t> packet(data + at, length);
    sim::ParseRequest(packet, data[at] == kOpConnect ? 7 : data[at] == kOpSetPath ? 5 : 3);
    // Writes stay out of the shared folder: PUTs are read, never stored.
    if (data[at] != kOpPut && data[at] != kOpPutFinal) server.Handle(packet);
    at += length;
  }
  return 0;
}
