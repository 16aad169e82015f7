#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "CliCommands.h"
#include "CliStopSignals.h"
#include "Pacing.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  telefilo::Pacing::SetScaleFromEnvironment();
  telefilo::InstallStopSignals();
  QTextStream out(stdout);
  QTextStream err(stderr);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  const int status = telefilo::RunCli(args, out, err);
  out.flush();
  err.flush();
  return status;
}
