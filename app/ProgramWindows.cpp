// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramWindows.h"

#include <QPointer>

#include "BuildInfo.h"
#include "ImageLists.h"
#include "MainForm.h"
#include "ProgressForm.h"
#include "SplashForm.h"
#include "TelefiloApplication.h"

namespace telefilo {

int RunProgramWindows(const std::function<void(TMainForm&)>& prepare) {
  // The application's title. It is deliberately not set as the display
  // name too: on X11 Qt appends a display name to every window title that
  // does not end with it, which would turn "Transaction progress" into
  // "Transaction progress — Telefilo".
  TelefiloApplication::setApplicationName(kApplicationTitle);
  TelefiloApplication::setApplicationVersion(ProgramVersion());
  TelefiloApplication::setWindowIcon(ProgramIcon());
  // Lets Wayland desktops match the windows with the installed launcher.
  if (TelefiloApplication::desktopFileName().isEmpty()) {
    TelefiloApplication::setDesktopFileName(QStringLiteral("telefilo"));
  }

  // Created in this order; none is shown yet. The main window destroys
  // itself when it closes, which ends the loop.
  QPointer<TMainForm> mainForm = new TMainForm;
  TProgressForm progressForm;
  TSplashForm splashForm;
  mainForm->SetProgressForm(&progressForm);
  mainForm->SetSplashForm(&splashForm);
  if (prepare) prepare(*mainForm);

  // The loop shows the main window; its first show does the start-up work.
  QMetaObject::invokeMethod(mainForm, &QWidget::show, Qt::QueuedConnection);
  const int status = TelefiloApplication::exec();
  delete mainForm;  // still there only if the loop ended some other way
  return status;
}

}  // namespace telefilo
