// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderReading.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <mutex>

#include "MediaFilter.h"

namespace telefilo {

namespace {

// What an entry is, from the folder's type field, or from lstat where the
// file system leaves that field empty.
enum class Kind { kFolder, kFile, kLink, kOther };

Kind KindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return Kind::kFolder;
  if (S_ISREG(mode)) return Kind::kFile;
  if (S_ISLNK(mode)) return Kind::kLink;
  return Kind::kOther;
}

struct Entry {
  QString name;
  QByteArray rawName;
  Kind kind;
};

// The links being followed right now, each with the moment the earliest of
// its followers began. A link that another read has been following for a
// while leads onto a mount that does not answer: following it again would
// only add a thread stuck beside the first.
class LinksInFlight {
 public:
  // Whether to follow the link at `path`; if so, Leave(path) follows.
  bool Enter(const QByteArray& path, std::chrono::milliseconds stuckAfter) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    auto found = links_.find(path);
    if (found == links_.end()) {
      links_.insert(path, {1, now});
      return true;
    }
    if (now - found->since >= stuckAfter) return false;
    ++found->followers;
    return true;
  }
  bool Stuck(const QByteArray& path, std::chrono::milliseconds stuckAfter) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = links_.constFind(path);
    return found != links_.constEnd() &&
           std::chrono::steady_clock::now() - found->since >= stuckAfter;
  }
  void Leave(const QByteArray& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    auto found = links_.find(path);
    if (found != links_.end() && --found->followers == 0) links_.erase(found);
  }

 private:
  struct Followed {
    int followers;
    std::chrono::steady_clock::time_point since;
  };
  std::mutex mutex_;
  QHash<QByteArray, Followed> links_;
};

LinksInFlight& Links() {
  // Never destroyed: a read stuck on a link may still leave it after exit
  // has begun.
  static auto* links = new LinksInFlight;
  return *links;
}

// An open folder, read once; the descriptor stays open so that the entries
// can be looked at relative to it.
class OpenFolder {
 public:
  explicit OpenFolder(const QString& path) : path_(QFile::encodeName(path)) {
    if (path.isEmpty()) return;
    const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    dir_ = ::fdopendir(fd);
    if (!dir_) ::close(fd);
  }
  ~OpenFolder() {
    if (dir_) ::closedir(dir_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;

  bool IsOpen() const { return dir_ != nullptr; }
  int Fd() const { return ::dirfd(dir_); }

  // Every entry but "." and "..", whose name `wanted` accepts.
  QList<Entry> Entries(const std::function<bool(const QString&)>& wanted) {
    QList<Entry> entries;
    while (const dirent* d = ::readdir(dir_)) {
      const QByteArray raw(d->d_name);
      if (raw == "." || raw == "..") continue;
      const QString name = QFile::decodeName(raw);
      if (!wanted(name)) continue;
      Kind kind;
      switch (d->d_type) {
        case DT_DIR:
          kind = Kind::kFolder;
          break;
        case DT_REG:
          kind = Kind::kFile;
          break;
        case DT_LNK:
          kind = Kind::kLink;
          break;
        case DT_UNKNOWN: {
          struct stat st {};
          if (::fstatat(Fd(), raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          kind = KindOfMode(st.st_mode);
          break;
        }
        default:
          kind = Kind::kOther;
      }
      entries.append({name, raw, kind});
    }
    return entries;
  }

  // What the entry itself is (no link followed).
  bool Stat(const Entry& entry, struct stat& st) const {
    return ::fstatat(Fd(), entry.rawName.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

  // Where the link `entry` leads; false as well when another read has been
  // stuck on the same link for `stuckAfter` or longer.
  bool Follow(const Entry& entry, std::chrono::milliseconds stuckAfter, struct stat& st) const {
    const QByteArray path = path_ + '/' + entry.rawName;
    if (!Links().Enter(path, stuckAfter)) return false;
    const bool followed = ::fstatat(Fd(), entry.rawName.constData(), &st, 0) == 0;
    Links().Leave(path);
    return followed;
  }

 private:
  QByteArray path_;
  DIR* dir_ = nullptr;
};

bool NotHidden(const QString& name) { return !name.startsWith(QLatin1Char('.')); }

}  // namespace

FolderNameOrder::FolderNameOrder() {
  // The C locale compares code points, which would put "10" before "2".
  if (QLocale().language() == QLocale::C)
    collator_.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
  collator_.setNumericMode(true);
}

bool FolderNameOrder::operator()(const QString& a, const QString& b) const {
  const int order = collator_.compare(a, b);
  if (order != 0) return order < 0;
  return a < b;
}

qsizetype FolderNameOrder::InsertionPoint(const QStringList& names, const QString& name) const {
  return std::upper_bound(names.begin(), names.end(), name, *this) - names.begin();
}

void ReadSubFolders(const QString& folder, const std::function<void(const QStringList&)>& found,
                    std::chrono::milliseconds stuckAfter) {
  OpenFolder dir(folder);
  if (!dir.IsOpen()) {
    found({});
    return;
  }
  const QList<Entry> entries = dir.Entries(NotHidden);
  QStringList folders;
  for (const Entry& entry : entries) {
    if (entry.kind == Kind::kFolder) folders.append(entry.name);
  }
  std::sort(folders.begin(), folders.end(), FolderNameOrder());
  found(folders);
  for (const Entry& entry : entries) {
    struct stat st {};
    if (entry.kind == Kind::kLink && dir.Follow(entry, stuckAfter, st) && S_ISDIR(st.st_mode))
      found({entry.name});
  }
}

void ReadMediaFiles(const QString& folder,
                    const std::function<void(const QList<LocalFile>&)>& found,
                    std::chrono::milliseconds stuckAfter) {
  OpenFolder dir(folder);
  if (!dir.IsOpen()) {
    found({});
    return;
  }
  // The name decides first, so only media names cost a look at the file.
  const QList<Entry> entries =
      dir.Entries([](const QString& name) { return NotHidden(name) && IsMediaFileName(name); });
  QList<LocalFile> files;
  for (const Entry& entry : entries) {
    struct stat st {};
    if (entry.kind == Kind::kFile && dir.Stat(entry, st) && S_ISREG(st.st_mode))
      files.append({entry.name, static_cast<qint64>(st.st_size)});
  }
  found(files);
  // A link to a pipe or a device would block or never end when read.
  for (const Entry& entry : entries) {
    struct stat st {};
    if (entry.kind == Kind::kLink && dir.Follow(entry, stuckAfter, st) && S_ISREG(st.st_mode))
      found({{entry.name, static_cast<qint64>(st.st_size)}});
  }
}

bool LinkLeftOut(const QString& folder, const QString& name,
                 std::chrono::milliseconds stuckAfter) {
  return Links().Stuck(QFile::encodeName(folder) + '/' + QFile::encodeName(name), stuckAfter);
}

QStringList ListSubFolders(const QString& folder) {
  QStringList all;
  ReadSubFolders(folder, [&all](const QStringList& batch) { all += batch; });
  std::sort(all.begin(), all.end(), FolderNameOrder());
  return all;
}

QList<LocalFile> ListMediaFiles(const QString& folder) {
  QList<LocalFile> all;
  ReadMediaFiles(folder, [&all](const QList<LocalFile>& batch) { all += batch; });
  return all;
}

}  // namespace telefilo
