// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace telefilo {
class TMainForm;
}

namespace telefilo::screenshots {

// Fills `root` with a phone's worth of folders and files (fixed sizes and
// times, so the pictures stay the same from run to run).
void WritePhoneMemory(const std::filesystem::path& root);

// Makes `home` a user's home for the local pane: Desktop with a picture and
// a Photos folder, Documents with Letters, Phone (a phone's worth of files)
// and Recipes.
void WriteLocalHome(const std::filesystem::path& home);

// Expands the documents root of the local tree and selects its Phone folder,
// which fills the path box and the local list from the disk.
void ShowLocalPane(TMainForm& form);

}  // namespace telefilo::screenshots
