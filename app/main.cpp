// The main block: the application, its three windows, the message loop.
#include <QCommandLineParser>
#include <QPointer>

#include "BuildInfo.h"
#include "ImageLists.h"
#include "MainForm.h"
#include "ProgressForm.h"
#include "SplashForm.h"
#include "TelefiloApplication.h"

int main(int argc, char* argv[]) {
  using namespace telefilo;
  TelefiloApplication app(argc, argv);
  // The application's title. It is deliberately not set as the display
  // name too: on X11 Qt appends a display name to every window title that
  // does not end with it, which would turn "Transaction progress" into
  // "Transaction progress — Telefilo".
  TelefiloApplication::setApplicationName(kApplicationTitle);
  TelefiloApplication::setApplicationVersion(ProgramVersion());
  TelefiloApplication::setWindowIcon(ProgramIcon());

  // Where the port list comes from; other roots serve tests and demonstrations.
  QCommandLineParser options;
  options.setApplicationDescription(QStringLiteral("File manager for mobile phones."));
  options.addHelpOption();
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

  // Created in this order; none is shown yet. The main window destroys
  // itself when it closes, which ends the loop.
  QPointer<TMainForm> mainForm = new TMainForm;
  TProgressForm progressForm;
  TSplashForm splashForm;
  mainForm->SetProgressForm(&progressForm);
  mainForm->SetSplashForm(&splashForm);
  mainForm->SetPortMapRoots(roots);

  // The loop shows the main window; its first show does the start-up work.
  QMetaObject::invokeMethod(mainForm, &QWidget::show, Qt::QueuedConnection);
  const int status = TelefiloApplication::exec();
  delete mainForm;  // still there only if the loop ended some other way
  return status;
}
