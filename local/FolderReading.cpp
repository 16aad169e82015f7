// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderReading.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <mutex>

#include "LocalPaths.h"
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

// The link targets being followed right now. A follow that does not end
// leads onto a mount that does not answer: following a link to the same
// place again would only add a thread stuck beside the first, so a link
// whose target lies at or below one being followed waits for that follow to
// end instead, and is then followed on the thread that ends it.
class LinksInFlight {
 public:
  using Waiter = std::function<void()>;

  // Whether to follow a link to `target`; if so, Leave(target) follows.
  // Otherwise `waiter`, if any, runs once the follow under way ends.
  bool Enter(const QByteArray& target, Waiter waiter) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = links_.begin(); it != links_.end(); ++it) {
      if (!Covers(it.key(), target)) continue;
      if (waiter) it->waiters.append(std::move(waiter));
      return false;
    }
    links_.insert(target, {std::chrono::steady_clock::now(), {}});
    return true;
  }
  // Ends the follow of `target`; what waited for it is handed back to run.
  QList<Waiter> Leave(const QByteArray& target) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = links_.find(target);
    if (found == links_.end()) return {};
    QList<Waiter> waiters = std::move(found->waiters);
    links_.erase(found);
    return waiters;
  }
  bool Stuck(const QByteArray& target, std::chrono::milliseconds stuckAfter) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = links_.cbegin(); it != links_.cend(); ++it) {
      if (Covers(it.key(), target) && now - it->since >= stuckAfter) return true;
    }
    return false;
  }

 private:
  // Whether `target` is `followed` or lies below it.
  static bool Covers(const QByteArray& followed, const QByteArray& target) {
    if (target == followed) return true;
    if (followed.endsWith('/')) return target.startsWith(followed);
    return target.size() > followed.size() && target.startsWith(followed) &&
           target.at(followed.size()) == '/';
  }

  struct Followed {
    std::chrono::steady_clock::time_point since;
    QList<Waiter> waiters;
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

// What a link leads to: its target's lstat, or null when it leads nowhere.
using LinkAnswer = std::function<void(const struct stat*)>;

// Follows the link at `path`, which points at `target`, and tells `now`
// what it found, unless a follow covering `target` is under way: then
// `later` (if any) is told once that follow has ended, from its thread.
void FollowLink(const QByteArray& path, const QByteArray& target, const LinkAnswer& now,
                const LinkAnswer& later) {
  LinksInFlight::Waiter waiter;
  if (later) waiter = [path, target, later] { FollowLink(path, target, later, later); };
  if (!Links().Enter(target, std::move(waiter))) return;
  struct stat st {};
  const bool followed = ::stat(path.constData(), &st) == 0;
  const QList<LinksInFlight::Waiter> waiters = Links().Leave(target);
  now(followed ? &st : nullptr);
  for (const LinksInFlight::Waiter& next : waiters) next();
}

// `path` with "." and empty components dropped and ".." taking the one
// before it away; by the text alone, no link looked at.
QByteArray CleanRawPath(const QByteArray& path) {
  QList<QByteArray> parts;
  for (const QByteArray& part : path.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    if (part == "..") {
      if (!parts.isEmpty()) parts.removeLast();
      continue;
    }
    parts.append(part);
  }
  QByteArray clean;
  for (const QByteArray& part : parts) clean += '/' + part;
  return clean.isEmpty() ? QByteArray("/") : clean;
}

// An open folder, read once; the descriptor stays open so that the entries
// can be looked at relative to it.
class OpenFolder {
 public:
  explicit OpenFolder(const QByteArray& path) : path_(path) {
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

  // Where the link `entry` leads: `now` hears it unless a follow of its
  // target is under way elsewhere; `later` then hears it once that ends.
  void Follow(const Entry& entry, const LinkAnswer& now, const LinkAnswer& later) const {
    const QByteArray path = JoinRawPath(path_, entry.rawName);
    FollowLink(path, LinkTarget(entry), now, later);
  }

  // Where the link `entry` points, as an absolute path cleaned of "." and
  // ".." by its text alone; the link's own path where it cannot be read.
  QByteArray LinkTarget(const Entry& entry) const {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlinkat(Fd(), entry.rawName.constData(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
      return JoinRawPath(path_, entry.rawName);
    const QByteArray target(buffer, length);
    return CleanRawPath(target.startsWith('/') ? target : JoinRawPath(path_, target));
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

QByteArray JoinRawPath(const QByteArray& folder, const QByteArray& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

void ReadSubFolders(const QByteArray& folder,
                    const std::function<void(const QList<LocalFolder>&)>& found,
                    const std::function<void(const QList<LocalFolder>&)>& late) {
  OpenFolder dir(folder);
  if (!dir.IsOpen()) {
    found({});
    return;
  }
  const QList<Entry> entries = dir.Entries(NotHidden);
  QList<LocalFolder> folders;
  for (const Entry& entry : entries) {
    if (entry.kind == Kind::kFolder) folders.append({entry.name, entry.rawName});
  }
  const FolderNameOrder order;
  std::sort(folders.begin(), folders.end(), [&order](const LocalFolder& a, const LocalFolder& b) {
    return a.name == b.name ? a.rawName < b.rawName : order(a.name, b.name);
  });
  found(folders);
  for (const Entry& entry : entries) {
    if (entry.kind != Kind::kLink) continue;
    const LocalFolder link{entry.name, entry.rawName};
    const auto answer = [link](const std::function<void(const QList<LocalFolder>&)>& report) {
      return [link, report](const struct stat* st) {
        if (st && S_ISDIR(st->st_mode)) report({link});
      };
    };
    dir.Follow(entry, answer(found), late ? LinkAnswer(answer(late)) : LinkAnswer());
  }
}

void ReadMediaFiles(const QByteArray& folder,
                    const std::function<void(const QList<LocalFile>&)>& found,
                    const std::function<void(const QList<LocalFile>&)>& late, bool allFiles) {
  OpenFolder dir(folder);
  if (!dir.IsOpen()) {
    found({});
    return;
  }
  // The name decides first, so only media names cost a look at the file.
  const QList<Entry> entries =
      dir.Entries([allFiles](const QString& name) {
        return NotHidden(name) && (allFiles || IsMediaFileName(name));
      });
  QList<LocalFile> files;
  for (const Entry& entry : entries) {
    struct stat st {};
    if (entry.kind == Kind::kFile && dir.Stat(entry, st) && S_ISREG(st.st_mode))
      files.append({entry.name, static_cast<qint64>(st.st_size), entry.rawName});
  }
  found(files);
  // A link to a pipe or a device would block or never end when read.
  for (const Entry& entry : entries) {
    if (entry.kind != Kind::kLink) continue;
    const auto answer = [name = entry.name, raw = entry.rawName](
                            const std::function<void(const QList<LocalFile>&)>& report) {
      return [name, raw, report](const struct stat* st) {
        if (st && S_ISREG(st->st_mode)) report({{name, static_cast<qint64>(st->st_size), raw}});
      };
    };
    dir.Follow(entry, answer(found), late ? LinkAnswer(answer(late)) : LinkAnswer());
  }
}

bool LinkLeftOut(const QString& folder, const QString& name, std::chrono::milliseconds stuckAfter) {
  const QByteArray path = QFile::encodeName(JoinPath(folder, name));
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink(path.constData(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return false;
  const QByteArray target(buffer, length);
  return Links().Stuck(
      CleanRawPath(target.startsWith('/') ? target
                                          : JoinRawPath(QFile::encodeName(folder), target)),
      stuckAfter);
}

QStringList ListSubFolders(const QString& folder) {
  QStringList all;
  ReadSubFolders(QFile::encodeName(folder), [&all](const QList<LocalFolder>& batch) {
    for (const LocalFolder& sub : batch) all.append(sub.name);
  });
  std::sort(all.begin(), all.end(), FolderNameOrder());
  return all;
}

QList<LocalFile> ListMediaFiles(const QString& folder) {
  QList<LocalFile> all;
  ReadMediaFiles(QFile::encodeName(folder),
                 [&all](const QList<LocalFile>& batch) { all += batch; });
  return all;
}

}  // namespace telefilo
