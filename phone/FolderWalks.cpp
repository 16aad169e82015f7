// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderWalks.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "MediaFilter.h"
#include "Pacing.h"
#include "RemoteNavigation.h"
#include "RemoteRequests.h"
#include "TransferRequests.h"

namespace telefilo {

QString BatchItem::ShownName() const {
  if (folder.isEmpty()) return row.caption;
  return folder.join(QLatin1Char('/')) + QLatin1Char('/') + row.caption;
}

namespace {

QString FolderShown(const QStringList& parent, const QString& name) {
  return BatchItem{parent, {name, QString(), kFolderImage}, {}}.ShownName() + QLatin1Char('/');
}

// The longest name the computer's file systems take, in bytes.
constexpr qsizetype kLongestLocalName = 255;

// Why a phone folder's name cannot become a local folder; empty when it can.
QString LocalFolderNameProblem(const QString& name, const QString& shown) {
  if (!IsSafeLocalName(name)) {
    return QStringLiteral(
               "The phone lists a folder named \"%1\", which cannot be saved safely as "
               "a folder of its own here; it was skipped with everything in it.")
        .arg(shown);
  }
  if (name.size() > kMaxNameUnits || QFile::encodeName(name).size() > kLongestLocalName) {
    return QStringLiteral(
               "The folder name \"%1...\" is longer than the computer's file system "
               "can hold; the folder was skipped. Rename it on the phone and try "
               "again.")
        .arg(shown.left(40));
  }
  return QString();
}

QString TooDeepMessage(const QString& shown) {
  return QStringLiteral(
             "The folder %1 lies more than %2 folders deep; it was skipped with "
             "everything in it.")
      .arg(shown, QString::number(kMaxFolderDepth));
}

QString TooBigMessage() {
  return QStringLiteral(
             "The selected folders hold more than %1 files and folders; nothing was "
             "moved. Select fewer folders at a time.")
      .arg(kMaxBatchItems);
}

// Goes up one folder whatever a Cancel says: leaving a folder is how a
// cancelled walk ends, too.
bool GoUp(Link& link) {
  Link::UncancellableScope scope(link);
  Pacing::Pause(link.state.PhoneDelay);
  return ChangeRemoteFolder(link, QStringLiteral(".."));
}

class PhoneWalker {
 public:
  PhoneWalker(Link& link, TransferUser& user, BatchPlan& plan)
      : link_(link), user_(user), plan_(plan) {}

  // Walks the folder `row` of the phone's current folder `parent`; false
  // when the whole walk must end (a Cancel, a lost session or folder, too
  // many entries).
  bool Walk(const QStringList& parent, const TransferRow& row) {
    const QString shown = FolderShown(parent, row.caption);
    if (const QString problem = LocalFolderNameProblem(row.caption, shown); !problem.isEmpty()) {
      user_.ShowLinkMessage(problem);
      plan_.notWalked.append(shown);
      return true;
    }
    if (parent.size() >= kMaxFolderDepth) {
      user_.ShowLinkMessage(TooDeepMessage(shown));
      plan_.notWalked.append(shown);
      return true;
    }
    if (!Room()) return false;
    Pacing::Pause(link_.state.PhoneDelay);
    if (!ChangeRemoteFolder(link_, row.caption)) {
      if (Ended()) return false;
      plan_.notWalked.append(shown);
      return true;
    }
    const bool goOn = WalkInside(parent + QStringList{row.caption}, row, shown);
    if (!link_.state.IsConnected) return false;
    if (!GoUp(link_)) {
      if (link_.state.IsConnected) plan_.folderLost = true;
      return false;
    }
    return goOn;
  }

 private:
  // In the folder `here`: lists it and takes in its files, then its folders.
  bool WalkInside(const QStringList& here, const TransferRow& row, const QString& shown) {
    Pacing::Pause(link_.state.PhoneDelay);
    bool listed = false;
    const QList<RemoteRow> entries = RefreshRemoteList(link_, &listed);
    if (Ended()) return false;
    if (!listed) {
      plan_.notWalked.append(shown);
      return true;
    }
    // The folder itself first, so that it is made before anything goes in.
    plan_.items.append({here.mid(0, here.size() - 1), row, {}});
    QList<TransferRow> folders;
    for (const RemoteRow& entry : entries) {
      const TransferRow child{entry.caption, entry.sizeText, entry.imageIndex, entry.modified};
      if (child.IsFolder()) {
        folders.append(child);
        continue;
      }
      if (!Room()) return false;
      plan_.items.append({here, child, {}});
    }
    for (const TransferRow& folder : folders) {
      if (!Walk(here, folder)) return false;
    }
    return true;
  }

  bool Room() {
    if (plan_.items.size() < kMaxBatchItems) return true;
    plan_.tooBig = true;
    return false;
  }

  // A Cancel or a lost session ends the walk.
  bool Ended() {
    if (link_.state.AbortRequested) plan_.cancelled = true;
    return plan_.cancelled || !link_.state.IsConnected;
  }

  Link& link_;
  TransferUser& user_;
  BatchPlan& plan_;
};

// A local folder's entry, by its name's bytes.
struct LocalEntry {
  QByteArray name;
  QString caption;
  struct stat info {};
};

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

class LocalWalker {
 public:
  LocalWalker(TransferUser& user, BatchPlan& plan, FolderFiles files)
      : user_(user), plan_(plan), files_(files) {}

  // Walks the local folder at `path`, sent as `caption` into `parent`.
  bool Walk(const QStringList& parent, const QString& caption, const QByteArray& path) {
    const QString shown = FolderShown(parent, caption);
    if (caption.isEmpty() || caption.size() > kMaxNameUnits) {
      user_.ShowLinkMessage(
          QStringLiteral("The folder %1 has a name a phone does not take; it was skipped with "
                         "everything in it.")
              .arg(QFile::decodeName(path)));
      plan_.notWalked.append(shown);
      return true;
    }
    if (parent.size() >= kMaxFolderDepth) {
      user_.ShowLinkMessage(TooDeepMessage(QFile::decodeName(path)));
      plan_.notWalked.append(shown);
      return true;
    }
    struct stat self {};
    if (::stat(path.constData(), &self) != 0 || !S_ISDIR(self.st_mode)) {
      const QString reason = Reason(errno, self);
      user_.ShowLinkMessage(QStringLiteral("Could not read the folder %1: %2. It was skipped.")
                                .arg(QFile::decodeName(path), reason));
      plan_.notWalked.append(shown);
      return true;
    }
    // A link back to a folder above would be walked for ever.
    const auto id = std::make_pair(self.st_dev, self.st_ino);
    if (std::find(above_.begin(), above_.end(), id) != above_.end()) {
      user_.ShowLinkMessage(
          QStringLiteral("The folder %1 leads back to a folder above it; it was not sent again.")
              .arg(QFile::decodeName(path)));
      return true;
    }

    std::vector<LocalEntry> entries;
    if (!Read(path, entries)) {
      plan_.notWalked.append(shown);
      return true;
    }
    if (!Room()) return false;
    const QStringList here = parent + QStringList{caption};
    plan_.items.append({parent, {caption, QString(), kFolderImage}, path});
    above_.push_back(id);
    for (const LocalEntry& entry : entries) {
      if (S_ISDIR(entry.info.st_mode)) continue;
      if (!Room()) return false;
      plan_.items.append(
          {here, {entry.caption, QString::number(entry.info.st_size), 0}, Join(path, entry.name)});
    }
    for (const LocalEntry& entry : entries) {
      if (!S_ISDIR(entry.info.st_mode)) continue;
      if (!Walk(here, entry.caption, Join(path, entry.name))) return false;
    }
    above_.pop_back();
    return true;
  }

 private:
  static QByteArray Join(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
  }

  // Why a folder to walk is none: the system's reason, or what it is instead.
  static QString Reason(int error, const struct stat& info) {
    if (info.st_mode != 0) return QStringLiteral("it is not a folder");
    return QString::fromLocal8Bit(std::strerror(error));
  }

  // The folder's plain files the batch sends and its folders, by name.
  bool Read(const QByteArray& path, std::vector<LocalEntry>& entries) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.constData()));
    if (!dir) {
      const QString reason = QString::fromLocal8Bit(std::strerror(errno));
      user_.ShowLinkMessage(QStringLiteral("Could not read the folder %1: %2. It was skipped.")
                                .arg(QFile::decodeName(path), reason));
      return false;
    }
    while (const dirent* found = ::readdir(dir.get())) {
      const QByteArray name(found->d_name);
      if (name == "." || name == "..") continue;
      LocalEntry entry{name, QFile::decodeName(name), {}};
      // Links count as what they lead to; a broken one is nothing to send.
      if (::stat(Join(path, name).constData(), &entry.info) != 0) continue;
      const bool folder = S_ISDIR(entry.info.st_mode);
      if (!folder && !S_ISREG(entry.info.st_mode)) continue;
      if (!folder && files_ == FolderFiles::Media && !IsMediaFileName(entry.caption)) continue;
      entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(), [](const LocalEntry& a, const LocalEntry& b) {
      return a.caption == b.caption ? a.name < b.name : a.caption < b.caption;
    });
    return true;
  }

  bool Room() {
    if (plan_.items.size() < kMaxBatchItems) return true;
    plan_.tooBig = true;
    return false;
  }

  TransferUser& user_;
  BatchPlan& plan_;
  FolderFiles files_;
  std::vector<std::pair<dev_t, ino_t>> above_;
};

}  // namespace

BatchPlan WalkPhoneFolders(Link& link, TransferUser& user, const QList<TransferRow>& rows) {
  BatchPlan plan;
  PhoneWalker walker(link, user, plan);
  for (const TransferRow& row : rows) {
    if (!row.IsFolder()) {
      plan.items.append({{}, row, {}});
      continue;
    }
    if (!walker.Walk({}, row)) break;
  }
  if (plan.tooBig) user.ShowLinkMessage(TooBigMessage());
  return plan;
}

BatchPlan WalkLocalFolders(TransferUser& user, const QList<TransferRow>& rows,
                           const QString& sourceFolder, const QList<QByteArray>& localPaths,
                           FolderFiles files) {
  BatchPlan plan;
  LocalWalker walker(user, plan, files);
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const TransferRow& row = rows[i];
    QByteArray path = localPaths.value(i);
    if (path.isEmpty()) {
      path = QFile::encodeName(sourceFolder.endsWith(QLatin1Char('/'))
                                   ? sourceFolder + row.caption
                                   : sourceFolder + QLatin1Char('/') + row.caption);
    }
    if (!row.IsFolder()) {
      plan.items.append({{}, row, path});
      continue;
    }
    if (!walker.Walk({}, row.caption, path)) break;
  }
  if (plan.tooBig) user.ShowLinkMessage(TooBigMessage());
  return plan;
}

namespace {

// Into the child `name`, made first when `create` and it is missing.
bool EnterChild(Link& link, const QString& name, bool create) {
  if (!create) return ChangeRemoteFolder(link, name);
  try {
    BuildSetPathCreateChild(link.state, name);
  } catch (const NameHeaderError& error) {
    link.user().ShowLinkMessage(QString::fromStdString(error.what()));
    return false;
  }
  return link.Transact();
}

}  // namespace

RemoteTrail::Move RemoteTrail::MoveTo(const QStringList& folder) {
  while (folder.mid(0, here_.size()) != here_) {
    if (!GoUp(link_)) return link_.state.IsConnected ? Move::Lost : Move::Refused;
    here_.removeLast();
  }
  while (here_.size() < folder.size()) {
    const QString& next = folder[here_.size()];
    Pacing::Pause(link_.state.PhoneDelay);
    if (!EnterChild(link_, next, create_)) return Move::Refused;
    here_.append(next);
  }
  return Move::Done;
}

bool RemoteTrail::Return() {
  while (!here_.isEmpty()) {
    if (!GoUp(link_)) return false;
    here_.removeLast();
  }
  return true;
}

}  // namespace telefilo
