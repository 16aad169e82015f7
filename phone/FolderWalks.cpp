// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderWalks.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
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

// Entries a local walk looks at, kept or not: a folder of millions of
// files that are not sent must not hold the batch for ever either.
constexpr qsizetype kMaxLookedAt = 10 * kMaxBatchItems;

// Whether a name from the phone can become a local file or folder name here.
bool SavableName(const QString& name) {
  return IsSafeLocalName(name) && name.size() <= kMaxNameUnits &&
         QFile::encodeName(name).size() <= kLongestLocalName;
}

QString TooBigMessage() {
  return QStringLiteral(
             "The selected folders hold more than %1 files and folders; nothing was "
             "moved. Select fewer folders at a time.")
      .arg(kMaxBatchItems);
}

// What a walk left out for the names or the depth, said once at its end:
// a phone that lists thousands of such names must not bring thousands of
// messages.
class LeftOut {
 public:
  void Unsafe(const QString& shown) { unsafe_.append(shown); }
  void TooDeep(const QString& shown) { deep_.append(shown); }
  void Link(const QString& path) { links_.append(path); }

  void Tell(TransferUser& user, bool fromPhone) const {
    if (!unsafe_.isEmpty()) {
      user.ShowLinkMessage(
          fromPhone ? QStringLiteral("These names from the phone cannot be saved safely as files "
                                     "or folders here; they were skipped (a folder with "
                                     "everything in it): %1.")
                          .arg(ShortNameList(unsafe_))
                    : QStringLiteral("These folders have names a phone does not take; they "
                                     "were skipped with everything in them: %1.")
                          .arg(ShortNameList(unsafe_)));
    }
    if (!links_.isEmpty()) {
      user.ShowLinkMessage(QStringLiteral("These links to folders were not followed, so that "
                                          "nothing from outside the chosen folders is sent: %1.")
                               .arg(ShortNameList(links_)));
    }
    if (!deep_.isEmpty()) {
      user.ShowLinkMessage(QStringLiteral("These folders lie more than %1 folders deep; they "
                                          "were skipped with everything in them: %2.")
                               .arg(QString::number(kMaxFolderDepth), ShortNameList(deep_)));
    }
  }

 private:
  QStringList unsafe_;
  QStringList deep_;
  QStringList links_;
};

// One step through the phone's folders: made, refused by the phone (it
// stayed where it was), or unknown: a SETPATH that failed without the
// phone's own "no" (an answer that came too late) may have moved it.
enum class Step { Moved, Refused, Unknown };

// The batch's moves through the phone's folders run to their end whatever
// a Cancel says: a move the phone made but the program gave up on would
// leave the phone somewhere else than the program believes. A Cancel is
// seen after the move.
// `name` is the child to go into, or nothing for the parent.
Step MoveOneStep(Link& link, const std::optional<QString>& name, bool create) {
  if (!link.state.IsConnected) return Step::Refused;
  // A child's name never leads anywhere but into that child: an upload's
  // names are the computer's, checked as names for the phone.
  if (name && !(create ? IsSendableLocalName(*name) : IsSafeLocalName(*name))) {
    link.user().ShowLinkMessage(
        QStringLiteral("The folder name \"%1\" would lead elsewhere on the phone; the folder "
                       "was skipped.")
            .arg(*name));
    return Step::Refused;
  }
  Link::UncancellableScope scope(link);
  Pacing::Pause(link.state.PhoneDelay);
  try {
    if (!name) {
      BuildSetPathParent(link.state);
    } else if (create) {
      BuildSetPathCreateChild(link.state, *name);
    } else {
      BuildSetPathChild(link.state, *name);
    }
  } catch (const NameHeaderError& error) {
    link.user().ShowLinkMessage(QString::fromStdString(error.what()));
    return Step::Refused;
  }
  if (link.Transact()) return Step::Moved;
  if (!link.state.IsConnected || link.LastAnswerCode() >= 0xC0) return Step::Refused;
  return Step::Unknown;
}

bool GoUp(Link& link) { return MoveOneStep(link, std::nullopt, false) == Step::Moved; }

class PhoneWalker {
 public:
  PhoneWalker(Link& link, BatchPlan& plan, LeftOut& leftOut)
      : link_(link), plan_(plan), leftOut_(leftOut) {}

  // Walks the folder `row` of the phone's current folder `parent`; false
  // when the whole walk must end (a Cancel, a lost session or folder, too
  // many entries).
  bool Walk(const QStringList& parent, const TransferRow& row) {
    const QString shown = FolderShown(parent, row.caption);
    if (!SavableName(row.caption)) {
      leftOut_.Unsafe(shown);
      plan_.notWalked.append(shown);
      return true;
    }
    if (parent.size() >= kMaxFolderDepth) {
      leftOut_.TooDeep(shown);
      plan_.notWalked.append(shown);
      return true;
    }
    if (!Room()) return false;
    if (const Step step = MoveOneStep(link_, row.caption, false); step != Step::Moved) {
      if (!link_.state.IsConnected) return false;
      if (step == Step::Unknown) {
        plan_.folderLost = true;
        return false;
      }
      plan_.notWalked.append(shown);
      return !Ended();
    }
    const bool goOn = !Ended() && WalkInside(parent + QStringList{row.caption}, row, shown);
    if (!link_.state.IsConnected) return false;
    if (!GoUp(link_)) {
      if (link_.state.IsConnected) plan_.folderLost = true;
      return false;
    }
    return goOn && !Ended();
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
      const BatchItem item{here, child, {}};
      if (!SavableName(child.caption)) {
        leftOut_.Unsafe(item.ShownName());
        plan_.notWalked.append(item.ShownName());
        continue;
      }
      if (!Room()) return false;
      plan_.items.append(item);
    }
    for (const TransferRow& folder : folders) {
      if (!Walk(here, folder)) return false;
    }
    return true;
  }

  bool Room() {
    if (plan_.items.size() + plan_.notWalked.size() < kMaxBatchItems) return true;
    plan_.tooBig = true;
    return false;
  }

  // A Cancel or a lost session ends the walk.
  bool Ended() {
    if (link_.state.AbortRequested) plan_.cancelled = true;
    return plan_.cancelled || !link_.state.IsConnected;
  }

  Link& link_;
  BatchPlan& plan_;
  LeftOut& leftOut_;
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
  LocalWalker(TransferUser& user, BatchPlan& plan, LeftOut& leftOut, FolderFiles files,
              const AbortFlag& cancel)
      : user_(user), plan_(plan), leftOut_(leftOut), files_(files), cancel_(cancel) {}

  // Walks the local folder at `path`, sent as `caption` into `parent`;
  // false when the whole walk must end (a Cancel, too many entries).
  bool Walk(const QStringList& parent, const QString& caption, const QByteArray& path) {
    const QString shown = FolderShown(parent, caption);
    if (!IsSendableLocalName(caption)) {
      leftOut_.Unsafe(QFile::decodeName(path));
      plan_.notWalked.append(shown);
      return true;
    }
    if (parent.size() >= kMaxFolderDepth) {
      leftOut_.TooDeep(QFile::decodeName(path));
      plan_.notWalked.append(shown);
      return true;
    }
    struct stat self {};
    if (::stat(path.constData(), &self) != 0 || !S_ISDIR(self.st_mode)) {
      const QString reason = self.st_mode != 0 ? QStringLiteral("it is not a folder")
                                               : QString::fromLocal8Bit(std::strerror(errno));
      NotReadable(path, shown, reason);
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
    if (!Read(path, shown, entries)) return !plan_.cancelled && !plan_.tooBig;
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

  void NotReadable(const QByteArray& path, const QString& shown, const QString& reason) {
    user_.ShowLinkMessage(QStringLiteral("Could not read the folder %1: %2. It was skipped.")
                              .arg(QFile::decodeName(path), reason));
    plan_.notWalked.append(shown);
  }

  // The folder's plain files the batch sends and its folders, by name.
  // False when it could not be read whole (said), or the walk must end.
  bool Read(const QByteArray& path, const QString& shown, std::vector<LocalEntry>& entries) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.constData()));
    if (!dir) {
      NotReadable(path, shown, QString::fromLocal8Bit(std::strerror(errno)));
      return false;
    }
    for (;;) {
      errno = 0;
      const dirent* found = ::readdir(dir.get());
      if (!found) {
        // An error part-way would send part of the folder as if it were all.
        if (errno == 0) break;
        NotReadable(path, shown, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
      }
      if (cancel_) {
        plan_.cancelled = true;
        return false;
      }
      if (++lookedAt_ > kMaxLookedAt || entries.size() + plan_.items.size() >= kMaxBatchItems) {
        plan_.tooBig = true;
        return false;
      }
      const QByteArray name(found->d_name);
      // Hidden entries stay home, as the local list and tree never show them.
      if (name.startsWith('.')) continue;
      LocalEntry entry{name, QFile::decodeName(name), {}};
      const QByteArray full = Join(path, name);
      struct stat own {};
      if (::lstat(full.constData(), &own) != 0) continue;
      // A link to a file sends that file; a broken one is nothing to send.
      if (::stat(full.constData(), &entry.info) != 0) continue;
      const bool folder = S_ISDIR(entry.info.st_mode);
      // A link to a folder could lead anywhere (the home folder, the disk's
      // root): it is not followed.
      if (folder && S_ISLNK(own.st_mode)) {
        leftOut_.Link(QFile::decodeName(full));
        continue;
      }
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
    if (plan_.items.size() + plan_.notWalked.size() < kMaxBatchItems) return true;
    plan_.tooBig = true;
    return false;
  }

  TransferUser& user_;
  BatchPlan& plan_;
  LeftOut& leftOut_;
  FolderFiles files_;
  const AbortFlag& cancel_;
  qsizetype lookedAt_ = 0;
  std::vector<std::pair<dev_t, ino_t>> above_;
};

}  // namespace

BatchPlan WalkPhoneFolders(Link& link, TransferUser& user, const QList<TransferRow>& rows) {
  BatchPlan plan;
  LeftOut leftOut;
  PhoneWalker walker(link, plan, leftOut);
  for (const TransferRow& row : rows) {
    if (!row.IsFolder()) {
      plan.items.append({{}, row, {}});
      continue;
    }
    if (!walker.Walk({}, row)) break;
  }
  leftOut.Tell(user, true);
  if (plan.tooBig) user.ShowLinkMessage(TooBigMessage());
  if (plan.folderLost) {
    user.ShowLinkMessage(PlaceUnknownMessage(
        QStringLiteral("The phone did not say whether it moved to another folder while its "
                       "folders were read, and nothing was moved")));
  }
  return plan;
}

BatchPlan WalkLocalFolders(TransferUser& user, const QList<TransferRow>& rows,
                           const QString& sourceFolder, const QList<QByteArray>& localPaths,
                           FolderFiles files, const AbortFlag& cancel) {
  BatchPlan plan;
  LeftOut leftOut;
  LocalWalker walker(user, plan, leftOut, files, cancel);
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
  leftOut.Tell(user, false);
  if (plan.tooBig) user.ShowLinkMessage(TooBigMessage());
  return plan;
}

RemoteTrail::Move RemoteTrail::MoveTo(const QStringList& folder) {
  while (folder.mid(0, here_.size()) != here_) {
    if (!GoUp(link_)) return link_.state.IsConnected ? Move::Lost : Move::Refused;
    here_.removeLast();
  }
  while (here_.size() < folder.size()) {
    const QString& next = folder[here_.size()];
    if (const Step step = MoveOneStep(link_, next, create_); step != Step::Moved)
      return step == Step::Unknown ? Move::Lost : Move::Refused;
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
