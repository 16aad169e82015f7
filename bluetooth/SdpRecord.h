// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace telefilo {

// The services a phone's link can run over, in the order they are tried.
enum class PhoneService {
  FileTransfer,  // OBEX File Transfer (0x1106): the phone speaks OBEX at once
  DialUp,        // Dial-up Networking (0x1103): the modem's AT commands
  SerialPort,    // Serial Port (0x1101): the modem's AT commands
};

uint16_t ServiceClassOf(PhoneService service);
QString ServiceName(PhoneService service);

// The RFCOMM channel (1 to 30) named by the protocol descriptor list of the
// first record that has one. `bytes` are the AttributeLists of an SDP
// ServiceSearchAttribute answer: a sequence of records, each a sequence of
// attribute IDs and values; a single record's attribute list is taken too.
// Every length is checked against the bytes; nothing is read beyond them.
std::optional<int> RfcommChannelOf(const QByteArray& bytes);

}  // namespace telefilo
