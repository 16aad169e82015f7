// SPDX-License-Identifier: GPL-3.0-or-later
// The AT dialogue fed any modem reply stream, up to and including the CONNECT.
#include <cstddef>
#include <cstdint>

#include "FuzzPhone.h"
#include "Session.h"

using namespace telefilo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  HasFinalResultLine(text, true);
  PhoneDelayForModel(QString::fromLatin1(text), 1500);

  fuzz::SilentUser user;
  Link link(user);
  link.state.ListingLines.emplace();
  fuzz::FedPort port(link, data, size);
  if (!port.ok()) return 0;
  try {
    ObexConnect(link);
  } catch (const PortError&) {
  }
  return 0;
}
