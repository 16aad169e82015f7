#pragma once

#include <QFile>
#include <QString>

namespace telefilo {

// Where one downloaded file is written: a new temporary file beside the
// target, which replaces the target only once the phone has sent the whole
// file. A failed or cancelled download so never harms a local file of that
// name; when there was none, the partial data can stay under the file's name.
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

  // The whole file arrived: it replaces the target. False, with the reason,
  // when the replacement failed; the target is then as it was.
  bool Commit(QString& error);

  // The download failed or was cancelled. A target that existed stays as it
  // was; without one, the partial data takes the file's name when
  // `keepPartial` is true and is dropped otherwise.
  void Discard(bool keepPartial);

 private:
  QString target_;
  QString temp_;
  bool existed_ = false;
};

}  // namespace telefilo
