#include "DownloadTarget.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace telefilo {

namespace {
constexpr int kNameAttempts = 16;
// The longest file name most Linux file systems take, in bytes.
constexpr qsizetype kLongestLeaf = 255;
}  // namespace

DownloadTarget::DownloadTarget(const QString& folder, const QString& name)
    : target_(folder.endsWith(QLatin1Char('/')) ? folder + name
                                                : folder + QLatin1Char('/') + name) {}

DownloadTarget::~DownloadTarget() {
  if (!temp_.isEmpty()) QFile::remove(temp_);
}

bool DownloadTarget::Create(QFile& file, QString& error) {
  const QFileInfo target(target_);
  existed_ = target.exists() || target.isSymLink();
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
    QString leaf = QStringLiteral(".%1.telefilo-%2.part").arg(target.fileName(), random);
    if (QFile::encodeName(leaf).size() > kLongestLeaf)
      leaf = QStringLiteral(".telefilo-%1.part").arg(random);
    const QString temp = folder + QLatin1Char('/') + leaf;
    file.close();
    file.setFileName(temp);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      temp_ = temp;
      // A replaced file keeps its permissions.
      if (existed_ && target.isFile()) file.setPermissions(target.permissions());
      return true;
    }
    if (QFileInfo::exists(temp)) continue;
    break;
  }
  error = file.errorString();
  file.setFileName(QString());
  return false;
}

bool DownloadTarget::Commit(QString& error) {
  if (temp_.isEmpty()) return false;
  // rename() replaces the target in one step, whatever it held.
  if (std::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(target_).constData()) !=
      0) {
    error = QString::fromLocal8Bit(std::strerror(errno));
    QFile::remove(temp_);
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void DownloadTarget::Discard(bool keepPartial) {
  if (temp_.isEmpty()) return;
  // QFile::rename never replaces an existing file: a file that appeared
  // meanwhile is left alone too.
  if (existed_ || !keepPartial || !QFile::rename(temp_, target_)) QFile::remove(temp_);
  temp_.clear();
}

}  // namespace telefilo
