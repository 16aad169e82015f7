// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace telefilo {

// The top nodes of the local tree.
enum class RootKind { kDesktop, kDocuments, kHome, kDisk };

struct LocalRoot {
  RootKind kind;
  QString caption;
  QString path;  // without a trailing separator ("/" alone for the root)
  friend bool operator==(const LocalRoot&, const LocalRoot&) = default;
};

// Whether `path` is there as a folder or as a link to one; a link whose
// target does not answer within a second counts as there. It may wait that
// second: call it off the window's thread only.
bool FolderOrLinkExists(const QString& path);

// The user's roots: the Desktop and the Documents folder where `exists`
// finds them; in place of a missing one the home folder, once. Every root
// is named after its folder's last component; no root stands twice for one
// folder, and none is left without a name.
QList<LocalRoot> UserRoots(const QString& desktop, const QString& documents, const QString& home,
                           const std::function<bool(const QString&)>& exists = FolderOrLinkExists);

// The root of a mounted disk: captioned "Disk " and its mount point.
LocalRoot DiskRoot(const QString& mountPoint);

}  // namespace telefilo
