// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's first show (start-up work) and its close (shutdown).
#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>

#include "ErrorReport.h"
#include "MainForm.h"
#include "Pacing.h"
#include "ProgressForm.h"
#include "SplashForm.h"

namespace telefilo {

TMainForm::~TMainForm() {
  StopPortWatcher();  // before anything the watcher's lists reach goes
  SetErrorReportSink({});
  if (progressForm_) progressForm_->setAbortFlag(nullptr);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (firstShowDone_ || event->spontaneous()) return;
  if (!geometryRestored_) CentreOnScreen();
  // An error ends the start-up work at its step and is reported; the window
  // appears anyway. The splash goes first, so that it neither covers the
  // report nor stays over the desktop for the rest of the run.
  startingUp_ = true;
  RunReportingErrors([this] {
    try {
      FormShow();
    } catch (...) {
      if (splashForm_) splashForm_->hide();
      throw;
    }
  });
  startingUp_ = false;
  // A close asked for during the splash waited for the start-up to end.
  if (closeDeferred_ && !link_.Busy()) {
    closeDeferred_ = false;
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  }
}

void TMainForm::CentreOnScreen() {
  const QScreen* screen = this->screen();
  if (!screen) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void TMainForm::FormShow() {
  // The start-up work runs at the first show only.
  if (firstShowDone_) return;
  firstShowDone_ = true;

  if (splashForm_) SplashFadeIn(*splashForm_);
  link_.state.ListingLines.emplace();
  setWindowIcon(QApplication::windowIcon());
  BuildLocalRoots();
  StartPortWatcher();
  if (splashForm_) splashForm_->hide();
}

void TMainForm::btn_CloseClick() { close(); }

void TMainForm::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  if (closing_) {
    // Asked again while the shutdown lets messages run.
    event->ignore();
    return;
  }
  if (startingUp_) {
    // The splash lets messages run: closing now would free the window under
    // its own start-up work. The close follows once that work has ended.
    closeDeferred_ = true;
    event->ignore();
    return;
  }
  if (CancelForClose()) {
    // A phone command is running: it is cancelled, and the window closes
    // as soon as it has ended.
    event->ignore();
    return;
  }
  FormClose();
  event->accept();  // WA_DeleteOnClose: the window is destroyed, the program ends
}

void TMainForm::FormClose() {
  closing_ = true;
  // Before the disconnect empties the lists; a file that cannot be written
  // costs only what it would have remembered.
  SaveSettings();
  {
    Link::BusyScope busy(link_);
    try {
      if (link_.state.IsConnected) btn_OBEX_DisconnectClick();
      Pacing::Pause(link_.state.PhoneDelay);
      QCoreApplication::processEvents();
    } catch (...) {
      // The phone may be gone (cable pulled); the program closes anyway.
    }
  }
  StopPortWatcher();
  Pacing::Pause(link_.state.PhoneDelay);
  try {
    link_.port.PortClose();
  } catch (...) {
    // The descriptor is released whatever close() reports, and the user
    // could do nothing about it at this point; the shutdown goes on.
  }
  link_.state.ListingLines.reset();
  closing_ = false;
  closed_ = true;
}

}  // namespace telefilo
