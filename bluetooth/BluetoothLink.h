// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <atomic>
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

// Finds the phone's channel by SDP (OBEX File Transfer first, then Dial-up
// Networking, then Serial Port) and connects an RFCOMM socket to it. Where
// the target names the channel, SDP tells which service it carries; a phone
// whose SDP cannot be read is connected on the channel all the same, with no
// service known. Blocks for at most the bounds above: run it off the UI
// thread. Ends soon (ECANCELED) once *stop is raised. Needs no root, only a
// paired phone and an adapter that is on.
BluetoothConnection ConnectBluetooth(const BluetoothTarget& target,
                                     const std::atomic<bool>* stop = nullptr);

// What opens a Bluetooth port: ConnectBluetooth, or a stand-in in tests. It
// ends soon once `stop` is raised (the window closes).
using BluetoothConnector =
    std::function<BluetoothConnection(const BluetoothTarget&, const std::atomic<bool>& stop)>;

// The service whose SDP answer names `channel`: `answers` holds each
// service's answer (the AttributeLists, as RfcommChannelOf takes them) in
// the order the services are tried. None when no answer names it.
std::optional<PhoneService> ServiceOnChannel(
    const QList<std::pair<PhoneService, QByteArray>>& answers, int channel);

// The message for a connection step that failed with `error` (errno).
QString BluetoothFailure(const QString& address, int error);

}  // namespace telefilo
