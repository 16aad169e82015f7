// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "PortMapRoots.h"

namespace telefilo::demo {

// A port map of our own in which a pseudo-terminal is a USB modem, as the
// kernel shows a phone plugged in by its cable:
//   <base>/sys/class/tty/ttyACM0/device/driver -> <base>/sys/bus/usb/drivers/cdc_acm
//   <base>/dev/ttyACM0                         -> the pseudo-terminal
struct DemoPortMap {
  QString sys;   // the root that stands for /sys
  QString dev;   // the root that stands for /dev
  QString port;  // <dev>/ttyACM0, what the port box offers

  PortMapRoots Roots() const { return {sys, dev}; }
};

// Makes the two trees under `base` (which must exist). Throws
// std::runtime_error naming the step that failed.
DemoPortMap MakeUsbModemPortMap(const QString& base, const QString& device);

}  // namespace telefilo::demo
