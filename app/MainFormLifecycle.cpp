// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's first show (start-up work) and its close (shutdown).
#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
#include <QShowEvent>
#include <memory>

#include "ErrorReport.h"
#include "MainForm.h"
#include "Pacing.h"
#include "ProgressForm.h"
#include "ReportListView.h"
#include "Session.h"
#include "SplashForm.h"

namespace telefilo {

TMainForm::~TMainForm() {
  StopPortWatcher();  // before anything the watcher's lists reach goes
  SetErrorReportSink({});
  if (progressForm_) progressForm_->setAbortFlag(nullptr);
  // A phone command still running ends at its next step, within its bounds,
  // and reaches nothing of the window any more.
  phoneUser_.Detach();
  link_.state.AbortRequested = true;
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
  if (closeDeferred_ && !phone_.Busy()) {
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
    // Asked again while the shutdown's steps run on the phone thread.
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
  // The shutdown's steps on the phone thread end with the window closing
  // for good (WA_DeleteOnClose: destroyed, the program ends).
  event->ignore();
}

void TMainForm::FormClose() {
  closing_ = true;
  // Before the disconnect empties the lists; a file that cannot be written
  // costs only what it would have remembered.
  SaveSettings();
  // The disconnect and the phone's pauses run on the phone thread, so the
  // window stays painted; errors of the disconnect are swallowed (the
  // phone may be gone).
  auto disconnected = std::make_shared<bool>(false);
  phone_.Run(
      [this, disconnected] {
        try {
          if (link_.state.IsConnected) {
            *disconnected = true;
            ObexDisconnect(link_);
          }
          Pacing::Pause(link_.state.PhoneDelay);
        } catch (...) {
        }
      },
      [this, disconnected](std::exception_ptr) {
        if (*disconnected) {
          LV->RemoveAllRows();
          ShowDisconnected();
        }
        StopPortWatcher();
        phone_.Run(
            [this] {
              Pacing::Pause(link_.state.PhoneDelay);
              try {
                link_.port.PortClose();
              } catch (...) {
                // The descriptor is released whatever close() reports, and
                // the user could do nothing about it at this point.
              }
            },
            [this](std::exception_ptr) {
              link_.state.ListingLines.reset();
              closing_ = false;
              closed_ = true;
              close();
            });
      });
}

}  // namespace telefilo
