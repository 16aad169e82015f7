// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <atomic>

namespace telefilo {

// Whether the D-Bus server at `address` (empty: the system bus, as
// DBUS_SYSTEM_BUS_ADDRESS or the usual socket names it) answers the first
// line of a connection within `boundMs` (paced). Qt's D-Bus waits without
// bound for a bus that takes the connection but never answers (a daemon that
// hangs or is stopped), and all of the process's D-Bus traffic with it: this
// is asked first. True for an address of a kind it cannot try (not a local
// socket); false once *stop is raised.
bool BusAnswers(const QString& address, int boundMs, const std::atomic<bool>* stop = nullptr);

}  // namespace telefilo
