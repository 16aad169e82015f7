// SPDX-License-Identifier: GPL-3.0-or-later
// The window tests need an application object; they run on the offscreen
// platform, in a fixed locale, with the program's own application class so
// that its error report is the one under test.
#include <QLocale>

#include <gtest/gtest.h>

#include "TelefiloApplication.h"

namespace {
// The offscreen platform cannot change a window's opacity and says so at
// every step of the splash's fade.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (text.contains(QLatin1String("does not support"))) return;
  if (type != QtDebugMsg) fprintf(stderr, "%s\n", qPrintable(text));
}
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietMessages);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  telefilo::TelefiloApplication app(argc, argv);
  // Windows are closed and destroyed by the tests; the loop never runs.
  telefilo::TelefiloApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
