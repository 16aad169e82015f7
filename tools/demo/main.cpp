// telefilo-demo: Telefilo's windows with a simulated phone on a
// pseudo-terminal, for trying the program without a phone.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cstdio>
#include <exception>
#include <memory>

#include "BuildInfo.h"
#include "DemoPhone.h"
#include "DisplayCheck.h"
#include "MainForm.h"
#include "ProgramWindows.h"
#include "TelefiloApplication.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

// Ctrl+C or a plain kill closes the main window as its Close command would,
// so the phone is disconnected and the temporary folder removed.
void CloseOnSignals(QObject* parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
    char byte = 0;
    [[maybe_unused]] const ssize_t read = ::read(gSignalPipe[0], &byte, 1);
    QApplication::closeAllWindows();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace telefilo;
  if (!CheckDisplay(argv[0])) return 1;
  TelefiloApplication app(argc, argv);
  TelefiloApplication::setApplicationVersion(ProgramVersion());
  TelefiloApplication::setDesktopFileName(QStringLiteral("telefilo-demo"));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Telefilo with a demo phone: a simulated phone on a pseudo-terminal, serving sample\n"
      "pictures, tunes and videos from a fresh temporary folder that is removed at the end."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.process(app);

  std::unique_ptr<demo::DemoPhone> phone;
  try {
    phone = std::make_unique<demo::DemoPhone>();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "telefilo-demo: the demo phone could not be set up: %s\n", error.what());
    return 1;
  }
  std::printf(
      "Telefilo with a demo phone.\n"
      "  The phone's memory:  %s\n"
      "  Files to upload:     %s\n"
      "  Its port:            %s (the pseudo-terminal %s)\n"
      "Both folders are removed when Telefilo closes. In the window the port box offers\n"
      "the phone's port: \"Open port\", then \"OBEX Connect\".\n",
      qPrintable(phone->MemoryFolder()), qPrintable(phone->UploadFolder()),
      qPrintable(phone->PortMap().port),
      qPrintable(QFileInfo(phone->PortMap().port).symLinkTarget()));
  std::fflush(stdout);

  // The port list comes from the demo's port map, which offers the demo port.
  const PortMapRoots roots = phone->PortMap().Roots();
  CloseOnSignals(&app);
  const int status = RunProgramWindows([&roots](TMainForm& form) { form.SetPortMapRoots(roots); });
  phone.reset();
  return status;
}
