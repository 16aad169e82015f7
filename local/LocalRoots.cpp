// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalRoots.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <future>
#include <memory>

#include "BackgroundReads.h"
#include "LocalPaths.h"

namespace telefilo {

bool FolderOrLinkExists(const QString& path) {
  if (path.isEmpty()) return false;
  const QByteArray name = QFile::encodeName(path);
  // The folder may itself be the mount point of a share that never answers:
  // its type comes from what the kernel knows already, the share not asked.
  struct statx st {};
  if (::statx(AT_FDCWD, name.constData(),
              AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) != 0)
    return false;
  if (S_ISDIR(st.stx_mode)) return true;
  if (!S_ISLNK(st.stx_mode)) return false;
  // A dangling link is no folder. Following it may wait on a mount that
  // never answers: a link that gives no answer in time counts as there, and
  // reading it later tells what it is.
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> followed = answer->get_future();
  try {
    RunDetached([answer, name] {
      struct stat target {};
      answer->set_value(::stat(name.constData(), &target) == 0 && S_ISDIR(target.st_mode));
    });
  } catch (...) {
    return true;
  }
  if (followed.wait_for(std::chrono::seconds(1)) != std::future_status::ready) return true;
  return followed.get();
}

QList<LocalRoot> UserRoots(const QString& desktop, const QString& documents, const QString& home,
                           const std::function<bool(const QString&)>& exists) {
  QList<LocalRoot> roots;
  const auto add = [&roots](RootKind kind, const QString& path) {
    const QString clean = QDir::cleanPath(path);
    for (const LocalRoot& root : roots) {
      if (root.path == clean) return;
    }
    roots.append({kind, LastPathComponent(clean), clean});
  };
  const auto there = [&exists](const QString& path) { return !path.isEmpty() && exists(path); };
  const bool haveHome = there(home);
  if (there(desktop)) {
    add(RootKind::kDesktop, desktop);
  } else if (haveHome) {
    add(RootKind::kHome, home);
  }
  if (there(documents)) {
    add(RootKind::kDocuments, documents);
  } else if (haveHome) {
    add(RootKind::kHome, home);
  }
  return roots;
}

LocalRoot DiskRoot(const QString& mountPoint) {
  return {RootKind::kDisk, QStringLiteral("Disk ") + mountPoint, mountPoint};
}

}  // namespace telefilo
