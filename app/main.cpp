// SPDX-License-Identifier: GPL-3.0-or-later
// The main block: the application, its three windows, the message loop.
#include <QCommandLineParser>
#include <QStandardPaths>

#include "BuildInfo.h"
#include "DisplayCheck.h"
#include "MainForm.h"
#include "PortMapRoots.h"
#include "ProgramWindows.h"
#include "TelefiloApplication.h"

int main(int argc, char* argv[]) {
  using namespace telefilo;
  if (!CheckDisplay(argc, argv)) return 1;
  TelefiloApplication app(argc, argv);
  TelefiloApplication::setApplicationVersion(ProgramVersion());

  // Where the port list comes from; other roots serve tests and demonstrations.
  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("File manager for mobile phones."));
  options.addHelpOption();
  options.addVersionOption();
  const PortMapRoots defaults;
  const QCommandLineOption sysOption(
      QStringLiteral("sys"),
      QStringLiteral("Read the ports of DIR/class/tty (default %1).").arg(defaults.sys),
      QStringLiteral("DIR"), defaults.sys);
  const QCommandLineOption devOption(
      QStringLiteral("dev"),
      QStringLiteral("Find the ports' device nodes in DIR (default %1).").arg(defaults.dev),
      QStringLiteral("DIR"), defaults.dev);
  options.addOption(sysOption);
  options.addOption(devOption);
  options.process(app);
  PortMapRoots roots;
  roots.sys = options.value(sysOption);
  roots.dev = options.value(devOption);

  // The window comes back as the user left it.
  const QString settings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/telefilo/telefilo.conf");
  return RunProgramWindows([&roots, &settings](TMainForm& form) {
    form.SetPortMapRoots(roots);
    form.UseSettingsFile(settings);
  });
}
