// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTextStream>

#include "PortMapRoots.h"

namespace telefilo {

// `telefilo-cli ports`: prints the modem ports of the port list, one a line
// (the device path, a tab, "USB modem" or "Bluetooth modem"), then BlueZ's
// paired phones (bt:ADDRESS, a tab, "Bluetooth: NAME (ADDRESS)"), from the
// system bus. Exit 0, also when there is none (said on `err`); 3 when the
// port map cannot be read.
int RunPorts(const PortMapRoots& roots, QTextStream& out, QTextStream& err);

// The port a command uses when it is given no --port: the first of the port
// list, else the first paired phone. When there is none, says so on `err`
// and returns an empty text.
QString FirstListedPort(const PortMapRoots& roots, QTextStream& err);

}  // namespace telefilo
