// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace telefilo {

// Where the port map is read: the system's sysfs (for <sys>/class/tty) and
// the folder of the device nodes. Tests and demonstrations give other roots.
struct PortMapRoots {
  QString sys = QStringLiteral("/sys");
  QString dev = QStringLiteral("/dev");
};

}  // namespace telefilo
