#pragma once

#include <QString>

namespace telefilo {

// A stand-in for the port watcher until the port map lands: one list, made
// at start-up, of the modem-like devices present (/dev/ttyACM*, /dev/rfcomm*)
// followed by the device paths named in the environment variable
// TELEFILO_PORTS (separated by ':'), for example a simulated phone's link.
// The text has the watcher's form: "NAME=device" lines ended by CR LF.
QString InterimPortList();

}  // namespace telefilo
