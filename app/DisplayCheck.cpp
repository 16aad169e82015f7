// SPDX-License-Identifier: GPL-3.0-or-later
#include "DisplayCheck.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace telefilo {

namespace {

// The program path given to CheckDisplay, kept for the fatal handler, which runs later with no
// arguments of its own to name the program.
std::string gProgram;
// The handler that was installed before ours. When it is null, messages are formatted and printed
// here instead.
QtMessageHandler gPreviousHandler = nullptr;

void FatalPlatformHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  // Only fatal messages that mention the platform plugin or the display connection are taken over.
  // Every other message goes on as before.
  if (type == QtFatalMsg && (text.contains(QLatin1String("platform plugin")) ||
                             text.contains(QLatin1String("connect to display")))) {
    const QString message = NoDisplayMessage(QString::fromStdString(gProgram),
                                             QStringLiteral("the display could not be opened"));
    std::fprintf(stderr, "%s\n%s", qPrintable(text), qPrintable(message));
    std::fflush(stderr);
    // _Exit ends the process at once, without destructors or atexit handlers, so the handler never
    // returns and the status is 1.
    std::_Exit(1);
  }
  if (gPreviousHandler) {
    gPreviousHandler(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }
}

}  // namespace

bool DisplayReachable(const QProcessEnvironment& environment, QString* missing) {
  const bool x11 = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
  const bool wayland = !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
  QStringList platforms = environment.value(QStringLiteral("QT_QPA_PLATFORM"))
                              .split(QLatin1Char(';'), Qt::SkipEmptyParts);
  // With no QT_QPA_PLATFORM, the list is taken to be wayland, then xcb.
  if (platforms.isEmpty()) platforms = {QStringLiteral("wayland"), QStringLiteral("xcb")};

  QStringList needed;
  for (const QString& entry : platforms) {
    // An entry may carry options after ':', and only the name before it counts. The first entry
    // whose display is set, or that needs none, decides success.
    const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
    if (name == QLatin1String("xcb")) {
      if (x11) return true;
      needed.append(QStringLiteral("DISPLAY"));
    } else if (name.startsWith(QLatin1String("wayland"))) {
      if (wayland) return true;
      needed.append(QStringLiteral("WAYLAND_DISPLAY"));
    } else {
      return true;  // offscreen, minimal, vnc, linuxfb, eglfs: no display needed
    }
  }
  if (missing) {
    // For example, with QT_QPA_PLATFORM unset and neither variable set, the text is "neither
    // WAYLAND_DISPLAY nor DISPLAY is set". With "xcb;xcb", one name is left, giving "DISPLAY is
    // not set".
    needed.removeDuplicates();
    *missing = needed.size() == 1
                   ? needed.front() + QStringLiteral(" is not set")
                   : QStringLiteral("neither ") + needed.join(QLatin1String(" nor ")) +
                         QStringLiteral(" is set");
  }
  return false;
}

QString NoDisplayMessage(const QString& program, const QString& missing) {
  const QString name = QFileInfo(program).fileName();
  return QStringLiteral(
             "%1: there is no display to open the window on (%2).\n"
             "Run it in a desktop session, or under a virtual display:\n"
             "    xvfb-run -a %3\n"
             "(xvfb-run comes with the Debian package xvfb: sudo apt-get install xvfb)\n")
      .arg(name, missing, program);
}

bool CheckDisplay(const char* argv0) {
  // A null argv0 falls back to the name telefilo.
  gProgram = argv0 ? argv0 : "telefilo";
  QString missing;
  if (!DisplayReachable(QProcessEnvironment::systemEnvironment(), &missing)) {
    std::fputs(qPrintable(NoDisplayMessage(QString::fromStdString(gProgram), missing)), stderr);
    return false;
  }
  // The handler is installed only after the environment check passes. It catches a display that is
  // named but cannot be opened.
  gPreviousHandler = qInstallMessageHandler(FatalPlatformHandler);
  return true;
}

bool CheckDisplay(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const QByteArray argument(argv[i]);
    // Arguments after "--" are not options, so they never switch to the offscreen platform.
    if (argument == "--") break;
    if (argument == "-h" || argument == "--help" || argument == "--help-all" || argument == "-v" ||
        argument == "--version") {
      // Help or version output needs no window, so Qt is pointed at the offscreen platform and no
      // display check is made.
      qputenv("QT_QPA_PLATFORM", "offscreen");
      return true;
    }
  }
  return CheckDisplay(argc > 0 ? argv[0] : nullptr);
}

}  // namespace telefilo
