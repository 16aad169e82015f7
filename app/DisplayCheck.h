// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace telefilo {

// Whether the window system that Qt will choose can be reached, judged from
// the environment alone: QT_QPA_PLATFORM (a ';'-separated list, empty for
// Qt's own choice of Wayland or X11), WAYLAND_DISPLAY and DISPLAY. A
// platform that needs no display (offscreen, vnc, linuxfb, ...) always can.
// When none can, `missing` names what is missing.
bool DisplayReachable(const QProcessEnvironment& environment, QString* missing = nullptr);

// The message for a machine without a display: what is missing and how to
// run `program` under a virtual display instead.
QString NoDisplayMessage(const QString& program, const QString& missing);

// Call first thing in main(), before the application object: when there is
// no display, prints the message to standard error and returns false. It
// also turns Qt's fatal "could not connect to display" into the same clear
// message and exit status 1 (a DISPLAY that is set but unreachable).
bool CheckDisplay(const char* argv0);

// The same for a program's whole command line: a request for the help or
// version text alone needs no display, and is served on the offscreen
// platform instead.
bool CheckDisplay(int argc, char* argv[]);

}  // namespace telefilo
