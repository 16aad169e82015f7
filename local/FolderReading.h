// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCollator>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace telefilo {

// One file the local list shows.
struct LocalFile {
  QString name;
  qint64 size = 0;  // bytes; 64-bit, so files of 2 GiB and more keep their size
};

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
// that cannot be read, or an empty path, gives one empty batch. A link that
// another read has been following for `stuckAfter` or longer is left out
// rather than followed again.
inline constexpr std::chrono::milliseconds kLinkStuckAfter{300};

// The sub-folders of `folder`: folders and links to folders, hidden ones
// included, but none whose name begins with "."; the first batch sorted in
// FolderNameOrder.
void ReadSubFolders(const QString& folder, const std::function<void(const QStringList&)>& found,
                    std::chrono::milliseconds stuckAfter = kLinkStuckAfter);

// The media files of `folder`: regular files, and links to regular files,
// whose extension passes the media filter. Hidden files (names beginning
// with ".") and special files (devices, sockets, pipes, broken links) are
// left out. Only links whose own name passes the filter are followed.
void ReadMediaFiles(const QString& folder,
                    const std::function<void(const QList<LocalFile>&)>& found,
                    std::chrono::milliseconds stuckAfter = kLinkStuckAfter);

// Whether the link `name` in `folder` is left out by the reads that follow,
// another read having been following it for `stuckAfter` or longer.
bool LinkLeftOut(const QString& folder, const QString& name,
                 std::chrono::milliseconds stuckAfter = kLinkStuckAfter);

// The same, every batch gathered: sub-folders in FolderNameOrder, media
// files in the order they were found.
QStringList ListSubFolders(const QString& folder);
QList<LocalFile> ListMediaFiles(const QString& folder);

}  // namespace telefilo
