// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

namespace telefilo {

// Ctrl-C (SIGINT) and SIGTERM during a run of telefilo-cli. Once the session
// is open a signal cancels the phone command (ABORT), the tool disconnects and
// exits with 128 + the signal's number, as shells expect. A signal during the
// AT dialogue lets the dialogue end first, so the phone is not left in OBEX
// mode; one during a Bluetooth connect ends it at once. A second signal ends
// the tool at once.
void InstallStopSignals();

// The signal that came, or 0.
int StopSignal();

// While armed a signal also cuts the link's waits short and asks the engine
// to abort; disarmed, the waits keep their bounds (for the DISCONNECT).
void ArmStopSignals(bool armed);
bool StopRequested();

// Raised by the first signal, armed or not: what ends a Bluetooth connect,
// which sends nothing the phone must see the end of.
const std::atomic<bool>& StopFlag();

// The exit status for `status` once a signal came.
int StatusAfterStop(int status);

}  // namespace telefilo
