// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCollator>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace telefilo {

// One file the local list shows. A name that is not valid UTF-8 (a Latin-1
// name on a Linux disk) shows with U+FFFD in place of its bad bytes, so two
// such names can look alike: the file is found by its bytes, never by the
// text shown.
struct LocalFile {
  QString name;
  qint64 size = 0;     // bytes; 64-bit, so files of 2 GiB and more keep their size
  QByteArray rawName;  // the name as the folder holds it
};

// One sub-folder the tree shows; its name as for LocalFile.
struct LocalFolder {
  QString name;
  QByteArray rawName;
  bool operator==(const LocalFolder&) const = default;
};

// `folder` + "/" + `name` in the file system's bytes, without doubling the
// separator after "/".
QByteArray JoinRawPath(const QByteArray& folder, const QByteArray& name);

// The order of the tree's sub-folders: by the locale's rules, letter case
// ignored, digits as numbers ("Photo 2" before "Photo 10"). Names equal
// in that order fall back to their exact text, so the order is total.
class FolderNameOrder {
 public:
  FolderNameOrder();
  bool operator()(const QString& a, const QString& b) const;
  // Where `name` goes among `names`, which are in this order.
  qsizetype InsertionPoint(const QStringList& names, const QString& name) const;

 private:
  QCollator collator_;
};

// The reads below take each entry for what lstat (or the folder's own type
// field) says it is and follow no link until everything else is known: a
// link can lead onto a mount that never answers. They report in batches:
// first every entry found without following a link, then each link that
// leads to what they look for, one at a time, as it is followed. A folder
// that cannot be read, or an empty path, gives one empty batch.
//
// A link whose target (or a folder above it) another read is following
// right now is not followed again: a target on a mount that never answers
// would tie up one more thread for every folder that links there. Such a
// link is left out of the read; once the follow under way ends, the link is
// followed after all and, if it leads to what the read looks for, reported
// through `late`, on whatever thread that is, after the read has ended.
inline constexpr std::chrono::milliseconds kLinkStuckAfter{300};

// The sub-folders of `folder` (its path in the file system's bytes):
// folders and links to folders, hidden ones included, but none whose name
// begins with "."; the first batch sorted in FolderNameOrder.
void ReadSubFolders(const QByteArray& folder,
                    const std::function<void(const QList<LocalFolder>&)>& found,
                    const std::function<void(const QList<LocalFolder>&)>& late = {});

// The media files of `folder`: regular files, and links to regular files,
// whose extension passes the media filter (every name with `allFiles`).
// Hidden files (names beginning with ".") and special files (devices,
// sockets, pipes, broken links) are left out. Only links whose own name
// passes the filter are followed.
void ReadMediaFiles(const QByteArray& folder,
                    const std::function<void(const QList<LocalFile>&)>& found,
                    const std::function<void(const QList<LocalFile>&)>& late = {},
                    bool allFiles = false);

// Whether the reads leave the link `name` in `folder` out for now, a follow
// of its target having been under way for `stuckAfter` or longer.
bool LinkLeftOut(const QString& folder, const QString& name,
                 std::chrono::milliseconds stuckAfter = kLinkStuckAfter);

// The same, every batch gathered: sub-folders in FolderNameOrder, media
// files in the order they were found.
QStringList ListSubFolders(const QString& folder);
QList<LocalFile> ListMediaFiles(const QString& folder);

}  // namespace telefilo
