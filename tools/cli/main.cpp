// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <QCoreApplication>
#include <QTextStream>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "CliCommands.h"
#include "CliStopSignals.h"
#include "Pacing.h"

// The last argument turns the per-file progress line on only when standard error is a terminal, so
// redirected output gets no carriage-return updates.
int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  telefilo::Pacing::SetScaleFromEnvironment();
  telefilo::InstallStopSignals();
  QTextStream out(stdout);
  QTextStream err(stderr);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  int status = telefilo::RunCli(args, out, err, isatty(STDERR_FILENO) == 1);
  // QTextStream hands its text to stdout's buffer, and a full disk or closed pipe shows only once
  // that buffer is flushed, so std::fflush runs before the error check.
  out.flush();
  // A listing lost on a full disk or a closed pipe is no success.
  if (out.status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    err << "telefilo-cli: cannot write the output (" << QString::fromLocal8Bit(std::strerror(errno))
        << "). Check the disk or the program reading it.\n";
    // A command's own failure status outranks the write error.
    if (status == telefilo::kCliOk) status = telefilo::kCliOutputError;
  }
  err.flush();
  return status;
}
