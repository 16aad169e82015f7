// SPDX-License-Identifier: GPL-3.0-or-later
// telefilo-demo: Telefilo's windows with a simulated phone on a
// pseudo-terminal, for trying the program without a phone.
#include <QCommandLineParser>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>

#include "BuildInfo.h"
#include "ClosingSignals.h"
#include "DemoPhone.h"
#include "DemoWindow.h"
#include "DisplayCheck.h"
#include "MainForm.h"
#include "ProgramWindows.h"
#include "ProgressForm.h"
#include "SplashForm.h"
#include "TelefiloApplication.h"

namespace {

using telefilo::TMainForm;

// Whether the main window's start-up work (behind the splash) is running: a
// close then would end that work half-way and leave the loop running.
bool StartingUp() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<telefilo::TSplashForm*>(widget) && widget->isVisible()) return true;
  }
  return false;
}

// A closing signal closes the main window as its Close command would: a
// running phone command is cancelled and the phone disconnected. A question
// on screen is answered as its Escape key would; the progress window stays,
// its transfer ends through the cancel. Before the window is on screen and
// done with its start-up it waits for it; once the window is gone the loop
// ends.
void CloseMainWindow(const QPointer<TMainForm>& window) {
  if (!window) {
    QCoreApplication::quit();
    return;
  }
  if (!window->isVisible() || StartingUp()) {
    QTimer::singleShot(20, qApp, [window] { CloseMainWindow(window); });
    return;
  }
  while (QWidget* modal = QApplication::activeModalWidget()) {
    if (modal == window || qobject_cast<telefilo::TProgressForm*>(modal) || !modal->close()) break;
  }
  if (window) window->close();
}

// The exit status of a program ended by signal `number`, as a shell reports it.
int SignalStatus(int number) { return 128 + number; }

}  // namespace

int main(int argc, char* argv[]) {
  using namespace telefilo;
  // Before anything is written: a signal from here on still removes the folder.
  demo::InstallClosingSignals();
  if (!CheckDisplay(argc, argv)) return 1;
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
  if (const int number = demo::ClosingSignalReceived()) {
    phone.reset();
    return SignalStatus(number);
  }
  std::printf(
      "Telefilo with a demo phone.\n"
      "  The phone's memory:  %s\n"
      "  Files to upload:     %s\n"
      "  Its port:            %s (the pseudo-terminal %s)\n"
      "Both folders are removed when Telefilo closes. In the window the port box offers\n"
      "the phone's port: \"Open port\", then \"OBEX Connect\". The tree on the left starts\n"
      "on \"To the phone\"; downloads go there too unless you pick another folder.\n",
      qPrintable(phone->MemoryFolder()), qPrintable(phone->UploadFolder()),
      qPrintable(phone->PortMap().port),
      qPrintable(QFileInfo(phone->PortMap().port).symLinkTarget()));
  std::fflush(stdout);

  QPointer<TMainForm> window;
  demo::WatchClosingSignals(&app, [&window] { CloseMainWindow(window); });
  const int status = RunProgramWindows([&phone, &window](TMainForm& form) {
    demo::PrepareDemoWindow(form, *phone);
    window = &form;
  });
  phone.reset();
  const int number = demo::ClosingSignalReceived();
  return number ? SignalStatus(number) : status;
}
