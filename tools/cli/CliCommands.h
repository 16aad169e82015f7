// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QTextStream>

#include "BluetoothLink.h"

namespace telefilo {

// Exit statuses of telefilo-cli.
enum CliStatus {
  kCliOk = 0,
  kCliPhoneFailed = 1,  // the phone refused or did not answer, or a file failed
  kCliUsage = 2,
  kCliPortError = 3,
  kCliOutputError = 4,  // what was printed did not reach standard output
};

// Runs telefilo-cli with `args` (without the program name); rows go to `out`,
// link messages and errors to `err`. `progressLine`: show a progress line per
// file on `err` (when it is a terminal). `connectBluetooth` reaches a bt:
// port's phone (none: SDP and RFCOMM); a stop signal raises its stop flag.
int RunCli(const QStringList& args, QTextStream& out, QTextStream& err, bool progressLine = false,
           BluetoothConnector connectBluetooth = {});

}  // namespace telefilo
