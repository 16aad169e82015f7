#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace telefilo {

// One file the local list shows.
struct LocalFile {
  QString name;
  qint64 size = 0;  // bytes; 64-bit, so files of 2 GiB and more keep their size
};

// The sub-folders of `folder` in the order the file system lists them,
// hidden ones included, but none whose name begins with ".". A folder that
// cannot be read, or an empty path, gives none.
QStringList ListSubFolders(const QString& folder);

// The media files of `folder` in the order the file system lists them:
// regular files (or links to them) whose extension passes the media filter.
// Hidden files and special files (devices, sockets, pipes, broken links) are
// left out. A folder that cannot be read, or an empty path, gives none.
QList<LocalFile> ListMediaFiles(const QString& folder);

}  // namespace telefilo
