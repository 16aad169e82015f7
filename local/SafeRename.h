// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace telefilo {

// Why a rename did not happen, or kRenamed.
enum class RenameOutcome {
  kRenamed,
  kInvalidName,   // empty, ".", "..", or holding "/" or NUL: a rename never moves a file
  kTargetExists,  // another file already has the new name; both stay as they were
  kFailed,        // the file system refused (missing file, permissions, ...)
};

// Gives the file `oldName` in `folder` the name `newName`, never replacing
// another file: an existing target is refused rather than overwritten. A
// change of letter case only, on a file system that ignores case, is allowed.
RenameOutcome RenameNoReplace(const QString& folder, const QString& oldName,
                              const QString& newName);

}  // namespace telefilo
