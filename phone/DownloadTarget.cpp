// SPDX-License-Identifier: GPL-3.0-or-later
#include "DownloadTarget.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "SafeRename.h"
#include "TransferRequests.h"

namespace telefilo {

namespace {
constexpr int kNameAttempts = 16;
// A temporary file is locked a moment after it is made; one younger than
// this may be another download's that has not locked it yet.
constexpr time_t kAbandonedAfterSeconds = 2;

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The names DownloadTarget gives its temporary files.
const QRegularExpression& PartName() {
  static const QRegularExpression pattern(QStringLiteral("^\\..*\\.?telefilo-[0-9a-f]{8}\\.part$"),
                                          QRegularExpression::DotMatchesEverythingOption);
  return pattern;
}
}  // namespace

DownloadTarget::DownloadTarget(const QString& folder, const QString& name)
    : target_(folder.endsWith(QLatin1Char('/')) ? folder + name
                                                : folder + QLatin1Char('/') + name) {}

DownloadTarget::~DownloadTarget() {
  if (!temp_.isEmpty()) QFile::remove(temp_);
  Unlock();
}

void DownloadTarget::Unlock() {
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}

bool DownloadTarget::Create(QFile& file, QString& error) {
  const QFileInfo target(target_);
  const bool existed = target.exists() || target.isSymLink();
  if (target.isDir()) {
    error = QStringLiteral("a folder of that name is in the way");
    return false;
  }
  // Renaming over a file needs only the folder's permission; a file its user
  // may not write is kept, as writing into it would be refused.
  if (target.isFile() && !target.isWritable()) {
    error = QStringLiteral("the existing file is read-only");
    return false;
  }
  const QString folder = target.absolutePath();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Hidden, and named after the file where the name leaves room, so a
    // message about it is understood.
    const QString random =
        QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    QString leaf = QStringLiteral(".") + target.fileName() + QStringLiteral(".telefilo-") + random +
                   QStringLiteral(".part");
    if (QFile::encodeName(leaf).size() > kLongestLocalName)
      leaf = QStringLiteral(".telefilo-") + random + QStringLiteral(".part");
    const QString temp = folder + QLatin1Char('/') + leaf;
    file.close();
    file.setFileName(temp);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      temp_ = temp;
      // The lock lives on its own descriptor, so it outlasts the file's
      // closing until the temporary file has been renamed or removed.
      lockFd_ = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
      if (lockFd_ >= 0) ::flock(lockFd_, LOCK_EX | LOCK_NB);
      // A replaced file keeps its permissions.
      if (existed && target.isFile()) file.setPermissions(target.permissions());
      return true;
    }
    if (QFileInfo::exists(temp)) continue;
    break;
  }
  error = file.errorString();
  file.setFileName(QString());
  return false;
}

bool DownloadTarget::Seal(QFile& file, QString& error) {
  if (!file.isOpen()) {
    error = QStringLiteral("the file was closed early");
    return false;
  }
  errno = 0;
  if (!file.flush()) {
    // QFile gives no reason for a short write; the system's is in errno.
    error = errno != 0 ? SystemReason(errno) : file.errorString();
    file.close();
    return false;
  }
  // The rename that follows must never put a name on data that a power cut
  // could still take away.
  if (::fsync(file.handle()) != 0) {
    error = SystemReason(errno);
    file.close();
    return false;
  }
  file.close();
  if (file.error() != QFileDevice::NoError) {
    error = file.errorString();
    return false;
  }
  return true;
}

bool DownloadTarget::Commit(QString& error, bool replace) {
  if (temp_.isEmpty()) return false;
  // rename() replaces the target in one step, whatever it held.
  const QFileInfo temp(temp_);
  RenameOutcome kept =
      replace ? RenameOutcome::kRenamed
              : RenameNoReplace(QFile::encodeName(temp.absolutePath()),
                                QFile::encodeName(temp.fileName()), QFileInfo(target_).fileName());
  // A file system that cannot rename without replacing gets the plain
  // rename while the name is still free: a download is never lost to it.
  const QFileInfo now(target_);
  if (kept == RenameOutcome::kFailed && !now.exists() && !now.isSymLink()) replace = true;
  const bool failed = replace ? std::rename(QFile::encodeName(temp_).constData(),
                                            QFile::encodeName(target_).constData()) != 0
                              : kept != RenameOutcome::kRenamed;
  if (!failed) kept = RenameOutcome::kRenamed;
  if (failed) {
    error = kept == RenameOutcome::kTargetExists
                ? QStringLiteral(
                      "a file of that name appeared in the folder meanwhile; it was "
                      "kept, and the downloaded file was not saved")
            : replace ? SystemReason(errno)
                      : QStringLiteral("the file system refused the new name");
    QFile::remove(temp_);
    temp_.clear();
    Unlock();
    return false;
  }
  temp_.clear();
  Unlock();
  // The new name itself reaches the disk with its folder.
  const int folder = ::open(QFile::encodeName(QFileInfo(target_).absolutePath()).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void DownloadTarget::Discard() {
  if (!temp_.isEmpty()) QFile::remove(temp_);
  temp_.clear();
  Unlock();
}

void DownloadTarget::RemoveAbandonedParts(const QString& folder) {
  const QDir dir(folder);
  const QStringList names =
      dir.entryList({QStringLiteral(".*telefilo-*.part")}, QDir::Files | QDir::Hidden);
  for (const QString& name : names) {
    if (!PartName().match(name).hasMatch()) continue;
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    // Never a link, a pipe or a device, and never opened in a way that waits.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    const bool abandoned = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                           std::time(nullptr) - opened.st_mtime >= kAbandonedAfterSeconds &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                           ::lstat(path.constData(), &named) == 0 &&
                           named.st_ino == opened.st_ino && named.st_dev == opened.st_dev;
    if (abandoned) ::unlink(path.constData());
    ::close(fd);
  }
}

}  // namespace telefilo
