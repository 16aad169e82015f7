// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace telefilo {
class TMainForm;
}

namespace telefilo::demo {

class DemoPhone;

// Sets up the main window for the demo phone before its first show: the
// port box reads the demo's port map, and the local tree shows the demo's
// files to upload as its documents root and starts there, so an upload needs
// no path typed and a download lands in the demo's folder unless the user
// picks another.
void PrepareDemoWindow(TMainForm& form, const DemoPhone& phone);

}  // namespace telefilo::demo
