// SPDX-License-Identifier: GPL-3.0-or-later
#include "SafeRename.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstdio>

#include "FolderReading.h"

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
bool CaseOnlyChange(const QByteArray& folder, const QString& oldName, const QString& newName,
                    const QByteArray& from, const QByteArray& to) {
  if (oldName == newName || oldName.compare(newName, Qt::CaseInsensitive) != 0) return false;
  struct stat a {};
  struct stat b {};
  if (::lstat(from.constData(), &a) != 0 || ::lstat(to.constData(), &b) != 0 ||
      a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
    return false;
  }
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return false;
  const QByteArray wanted = QFile::encodeName(newName);
  bool listed = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (wanted == entry->d_name) listed = true;
  }
  ::closedir(dir);
  return !listed;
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
  return RenameNoReplace(QFile::encodeName(folder), QFile::encodeName(oldName), newName);
}

RenameOutcome RenameNoReplace(const QByteArray& folder, const QByteArray& oldName,
                              const QString& newName) {
  if (!ValidNewName(newName) || oldName.isEmpty() || folder.isEmpty()) {
    return RenameOutcome::kInvalidName;
  }
  const QByteArray from = JoinRawPath(folder, oldName);
  const QByteArray to = JoinRawPath(folder, QFile::encodeName(newName));
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
    return RenameOutcome::kRenamed;
  }
  const int error = errno;
  if (error == EEXIST) {
    if (CaseOnlyChange(folder, QFile::decodeName(oldName), newName, from, to) &&
        ::rename(from.constData(), to.constData()) == 0) {
      return RenameOutcome::kRenamed;
    }
    return RenameOutcome::kTargetExists;
  }
  if (error == EINVAL || error == ENOSYS || error == ENOTSUP) return LinkThenUnlink(from, to);
  return RenameOutcome::kFailed;
}

}  // namespace telefilo
