// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

#include "AbortFlag.h"
#include "Framing.h"

namespace telefilo {

// The variables every phone operation works on. One instance per program,
// used by the thread that runs the phone operations. The window raises
// AbortRequested from its own thread and reads IsConnected for its command
// states, also while a command runs.
struct LinkState {
  // The one packet buffer: a request is built here from offset 0, and the
  // rest of an answer (after its 3-byte head) is stored here from offset 0.
  std::array<uint8_t, kPacketBufferSize> PacketBuffer{};
  // Bytes of the answer rest in PacketBuffer; request builders set it to the
  // request's length.
  uint16_t PacketLength = 0;
  bool IsConnected = false;
  // Where GET data goes: true to TransferFile, false to ListingLines.
  bool ReceivingToFile = false;
  // The PUT in progress needs further packets.
  bool UploadPending = false;
  // The user pressed Cancel (in the progress window, or by closing the
  // window); raised from any thread.
  AbortFlag AbortRequested;
  // Model-dependent pacing in milliseconds; 0 until the first connect.
  int32_t PhoneDelay = 0;
  // Text of the folder listing being received; exists from the main window's
  // first showing until it closes.
  std::optional<QStringList> ListingLines;
  // The one local file of the transfer in progress.
  QFile TransferFile;

  // Copies a request into PacketBuffer from offset 0 and sets PacketLength.
  template <std::size_t N>
  void LoadRequest(const std::array<uint8_t, N>& request) {
    static_assert(N <= kPacketBufferSize);
    std::copy(request.begin(), request.end(), PacketBuffer.begin());
    PacketLength = static_cast<uint16_t>(N);
  }
};

}  // namespace telefilo
