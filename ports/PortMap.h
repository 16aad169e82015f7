// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "PortMapRoots.h"

namespace telefilo {

// One value of the serial-port map: the name of the device behind a port
// and the port's device path.
struct PortMapValue {
  QString name;
  QString data;

  friend bool operator==(const PortMapValue&, const PortMapValue&) = default;
};

// The machine's serial-port map, read from sysfs. Every tty of
// <sys>/class/tty that stands for a port is one value:
//   - its device's driver (the device/driver link) is cdc_acm, a USB modem:
//     "\Device\USBSER" and a three-digit index counting those ports;
//   - an RFCOMM tty "rfcommN", a Bluetooth modem: "\Device\BthModem" and N;
//   - any other tty with a device: "\Device\Serial" and an index counting those.
// Ttys without a device (virtual consoles, ptmx) are no ports, nor are ttys
// whose node <dev>/<tty> is missing. The data is the device node
// <dev>/<tty>. Values come in the order of the tty names, numbers by value
// (ttyACM2 before ttyACM10).
class PortMap {
 public:
  // Opens <sys>/class/tty for reading; see IsOpen and OpenError.
  explicit PortMap(const PortMapRoots& roots);
  ~PortMap();
  PortMap(const PortMap&) = delete;
  PortMap& operator=(const PortMap&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The system's reason (errno) when the map could not be opened.
  int OpenError() const { return openError_; }
  const PortMapRoots& Roots() const { return roots_; }
  // The folder the values come from, for messages.
  QString ClassFolder() const;

  // The values, in enumeration order; none when the map can no longer be
  // read. A tty that vanishes while it is read, or whose driver link cannot
  // be read, is left out; the others are still listed.
  std::optional<QList<PortMapValue>> Values() const;

 private:
  PortMapRoots roots_;
  int fd_ = -1;
  int openError_ = 0;
};

// Orders tty names by their letters, then by the number they end with.
bool TtyNameLess(const QString& a, const QString& b);

}  // namespace telefilo
