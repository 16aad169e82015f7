// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>

#include "CliCommands.h"
#include "CliUser.h"
#include "Link.h"
#include "PortMapRoots.h"

namespace telefilo {

// What every command of telefilo-cli gets: the streams, the options of the
// line and a way to run its work on a connected phone.
struct CliContext {
  QTextStream& out;
  QTextStream& err;
  QString port{};        // --port; empty: the first port of the port list
  PortMapRoots roots{};  // --sys, --dev
  bool progressLine = false;
  QString folder{};                       // --folder: the phone's folder, walked from its root
  QString to = QStringLiteral(".");       // --to: where get puts the files
  bool truncateLongNames = false;         // --truncate-long-names
  bool overwrite = false;                 // --overwrite
  bool recursive = false;                 // -r, --recursive: get and put take folders
  bool allFiles = false;                  // --all-files: put -r sends every plain file
  BluetoothConnector connectBluetooth{};  // reaches a bt: port's phone

  // A usage error: the problem and where the help is, on one line; returns
  // kCliUsage.
  int Usage(const QString& problem) const;

  // Opens the port (the first listed one without --port), connects, runs `work` and disconnects;
  // maps a port error to kCliPortError and a failed connect to kCliPhoneFailed.
  int WithPhone(CliUser& user, const std::function<int(Link&)>& work) const;
};

// The commands: each gets the arguments after its name.
int RunList(const CliContext& context, const QStringList& args);
int RunGet(const CliContext& context, const QStringList& args);
int RunPut(const CliContext& context, const QStringList& args);
int RunRm(const CliContext& context, const QStringList& args);
int RunMkdir(const CliContext& context, const QStringList& args);

}  // namespace telefilo
