#include <unistd.h>

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "CliCommands.h"
#include "Pacing.h"

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  telefilo::Pacing::SetScaleFromEnvironment();
  QTextStream out(stdout);
  QTextStream err(stderr);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  const int status = telefilo::RunCli(args, out, err, isatty(STDERR_FILENO) == 1);
  out.flush();
  err.flush();
  return status;
}
