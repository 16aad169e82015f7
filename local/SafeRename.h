// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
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
// The same with the folder and the old name in the file system's bytes, as
// a name that is not valid UTF-8 needs. It waits on the disk: never on the
// window's thread.
RenameOutcome RenameNoReplace(const QByteArray& folder, const QByteArray& oldName,
                              const QString& newName);

}  // namespace telefilo
