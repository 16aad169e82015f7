// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>

namespace telefilo {

// The application object. Errors that escape an event handler end up in the
// default error report instead of ending the program.
class TelefiloApplication : public QApplication {
  Q_OBJECT

 public:
  TelefiloApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace telefilo
