#pragma once

#include <QStringList>
#include <QTextStream>

#include "PortMapRoots.h"

namespace telefilo {

// Reads the option at args[i] when it is --sys DIR or --dev DIR (or
// --sys=DIR, --dev=DIR) into `roots`, moving `i` past its value. Returns
// false for any other argument; sets `problem` when the value is missing.
bool TakePortMapOption(const QStringList& args, qsizetype& i, PortMapRoots& roots,
                       QString& problem);

// `telefilo-cli ports`: prints the modem ports of the port list, one a line
// (the value name, a tab, the device path). Exit 0, also when there is none;
// 3 when the port map cannot be read.
int RunPorts(const PortMapRoots& roots, QTextStream& out, QTextStream& err);

// The port a command uses when it is given no --port: the first of the port
// list. When there is none, says so on `err` and returns an empty text.
QString FirstListedPort(const PortMapRoots& roots, QTextStream& err);

}  // namespace telefilo
