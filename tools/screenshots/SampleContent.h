#pragma once

#include <filesystem>

namespace telefilo {
class TMainForm;
}

namespace telefilo::screenshots {

// Fills `root` with a phone's worth of folders and files (fixed sizes and
// times, so the pictures stay the same from run to run).
void WritePhoneMemory(const std::filesystem::path& root);

// Puts sample rows into the local tree and the local file list, with the
// files in `folder` as the listed ones. Stands in for the local folder
// browser, which fills these from the disk.
void FillLocalPane(TMainForm& form, const std::filesystem::path& folder);

}  // namespace telefilo::screenshots
