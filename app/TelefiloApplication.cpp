// SPDX-License-Identifier: GPL-3.0-or-later
#include "TelefiloApplication.h"

#include "ErrorReport.h"

namespace telefilo {

TelefiloApplication::TelefiloApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TelefiloApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  // Every dispatched event passes through RunReportingErrors; if the handler throws, `handled`
  // keeps its initial false.
  RunReportingErrors([&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace telefilo
