// SPDX-License-Identifier: GPL-3.0-or-later
// The dead-mount tests run the window in a mount namespace of their own, so
// that the mounts they make go with them. The namespace must be entered
// before any thread starts, so before the application object.
#include <gtest/gtest.h>

#include <QLocale>
#include <string>

#include "DeadMount.h"
#include "TelefiloApplication.h"

// Why the tests cannot mount, or empty.
std::string g_noMountNamespace;

namespace {
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (text.contains(QLatin1String("does not support"))) return;
  if (type != QtDebugMsg) fprintf(stderr, "%s\n", qPrintable(text));
}
}  // namespace

int main(int argc, char** argv) {
  g_noMountNamespace = EnterPrivateMountNamespace();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietMessages);
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  telefilo::TelefiloApplication app(argc, argv);
  telefilo::TelefiloApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
