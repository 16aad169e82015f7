// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

namespace telefilo {

// Where one downloaded file is written: a new hidden temporary file beside
// the target, which replaces the target only once the phone has sent the
// whole file and it is safely on disk. A failed or cancelled download so
// never harms a local file of that name, and never leaves a part of a file
// under it. The temporary file is locked while it exists, so that another
// running Telefilo knows it is in use.
class DownloadTarget {
 public:
  DownloadTarget(const QString& folder, const QString& name);
  ~DownloadTarget();  // drops a temporary file still left (an error escaped)
  DownloadTarget(const DownloadTarget&) = delete;
  DownloadTarget& operator=(const DownloadTarget&) = delete;

  QString TargetPath() const { return target_; }

  // Creates the temporary file and opens `file` on it for writing. False, with
  // the system's reason in `error`, when it cannot be made.
  bool Create(QFile& file, QString& error);

  // Puts what was written on disk (flush, fsync) and closes `file`. False,
  // with the system's reason, when the data may not all have reached the disk.
  bool Seal(QFile& file, QString& error);

  // The whole file arrived and is sealed: it replaces the target (only
  // with `replace`; otherwise a target that has appeared meanwhile stays,
  // and this file is dropped). False, with the reason, when the replacement
  // failed; the target is then as it was.
  bool Commit(QString& error, bool replace = true);

  // The download failed or was cancelled: the temporary file goes, the
  // target stays as it was (or absent).
  void Discard();

  // Removes the temporary files that downloads killed on their way left in
  // `folder`; a file another running download still holds is kept.
  static void RemoveAbandonedParts(const QString& folder);

 private:
  void Unlock();

  QString target_;
  QString temp_;
  int lockFd_ = -1;  // holds the lock on the temporary file until it is gone
};

}  // namespace telefilo
