// SPDX-License-Identifier: GPL-3.0-or-later
// The demo's tests need an application object; they run on the offscreen
// platform with the program's own application class.
#include <gtest/gtest.h>

#include <QLocale>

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
  qunsetenv("TELEFILO_PORTS");
  qInstallMessageHandler(QuietMessages);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  telefilo::TelefiloApplication app(argc, argv);
  telefilo::TelefiloApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
