// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafeRename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <cerrno>
#include <cstdio>

#include "LocalPaths.h"

namespace telefilo {

namespace {

bool ValidNewName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

// Both names lead to the same file: the file system ignores case, and the
// new name differs from the old one in case only. Two hard links of one file
// lead there too, but the folder then lists the new name as an entry of its
// own, and renaming one link onto the other would do nothing at all.
bool CaseOnlyChange(const QString& folder, const QString& oldName, const QString& newName,
                    const QByteArray& from, const QByteArray& to) {
  if (oldName == newName || oldName.compare(newName, Qt::CaseInsensitive) != 0) return false;
  struct stat a {};
  struct stat b {};
  if (::lstat(from.constData(), &a) != 0 || ::lstat(to.constData(), &b) != 0 ||
      a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
    return false;
  }
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    it.next();
    if (it.fileName() == newName) return false;
  }
  return true;
}

// Where the file system cannot refuse an existing target by itself, a hard
// link to the new name (which fails on an existing one) and the removal of
// the old name do the same without a moment where a file could be lost.
RenameOutcome LinkThenUnlink(const QByteArray& from, const QByteArray& to) {
  if (::link(from.constData(), to.constData()) != 0) {
    return errno == EEXIST ? RenameOutcome::kTargetExists : RenameOutcome::kFailed;
  }
  if (::unlink(from.constData()) != 0) {
    // Keep the file under its old name only.
    ::unlink(to.constData());
    return RenameOutcome::kFailed;
  }
  return RenameOutcome::kRenamed;
}

}  // namespace

RenameOutcome RenameNoReplace(const QString& folder, const QString& oldName,
                              const QString& newName) {
  if (!ValidNewName(newName) || oldName.isEmpty() || folder.isEmpty()) {
    return RenameOutcome::kInvalidName;
  }
  const QByteArray from = QFile::encodeName(JoinPath(folder, oldName));
  const QByteArray to = QFile::encodeName(JoinPath(folder, newName));
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
    return RenameOutcome::kRenamed;
  }
  const int error = errno;
  if (error == EEXIST) {
    if (CaseOnlyChange(folder, oldName, newName, from, to) &&
        ::rename(from.constData(), to.constData()) == 0) {
      return RenameOutcome::kRenamed;
    }
    return RenameOutcome::kTargetExists;
  }
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP) return LinkThenUnlink(from, to);
  return RenameOutcome::kFailed;
}

}  // namespace telefilo
