// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "BluetoothPhones.h"
#include "SdpRecord.h"

namespace telefilo {

// A connection to a phone's RFCOMM channel, or why there is none.
struct BluetoothConnection {
  int fd = -1;  // a connected stream socket; the receiver owns it
  int channel = 0;
  // The service found on the channel; none when the channel was given.
  std::optional<PhoneService> service;
  QString error;  // the message for the user when fd < 0

  // Whether the phone speaks OBEX on the channel from the start.
  bool SpeaksObex() const { return service == PhoneService::FileTransfer; }
  // The port's identity: "bt:ADDRESS/CHANNEL".
  QString PortName(const QString& address) const;
};

// Bounds, in described milliseconds (paced): reaching the phone's SDP
// server, each SDP answer, and the RFCOMM connection.
inline constexpr int kSdpConnectMs = 5000;
inline constexpr int kSdpAnswerMs = 3000;
inline constexpr int kRfcommConnectMs = 5000;

// Finds the phone's channel by SDP unless the target names one (OBEX File
// Transfer first, then Dial-up Networking, then Serial Port) and connects
// an RFCOMM socket to it. Blocks for at most the bounds above: run it off
// the UI thread. Needs no root, only a paired phone and an adapter that is on.
BluetoothConnection ConnectBluetooth(const BluetoothTarget& target);

// What opens a Bluetooth port: ConnectBluetooth, or a stand-in in tests.
using BluetoothConnector = std::function<BluetoothConnection(const BluetoothTarget&)>;

// The message for a connection step that failed with `error` (errno).
QString BluetoothFailure(const QString& address, int error);

}  // namespace telefilo
