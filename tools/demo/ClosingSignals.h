// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QObject;

namespace telefilo::demo {

// Ctrl+C (SIGINT), a plain kill (SIGTERM) and a closed terminal (SIGHUP)
// end telefilo-demo the way its Close command does, so that its temporary
// folder goes on every way out.
//
// Install first thing in main(): from then on these signals no longer end
// the process at once, they are only recorded. Watch, once the application
// object exists, runs `onSignal` in the event loop for each one.
void InstallClosingSignals();
void WatchClosingSignals(QObject* parent, std::function<void()> onSignal);

// The last of these signals received, or 0.
int ClosingSignalReceived();

}  // namespace telefilo::demo
