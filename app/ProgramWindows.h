// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace telefilo {

class TMainForm;

// The program's three windows and its message loop, shared by `telefilo` and
// `telefilo-demo`: sets the application's name, version and icon, creates the
// main window, the progress window and the splash, lets `prepare` set up the
// main window before its first show, and runs the loop until the main window
// closes. Needs the application object; returns the loop's exit status.
int RunProgramWindows(const std::function<void(TMainForm&)>& prepare = {});

}  // namespace telefilo
