#include "LocalRoots.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "LocalPaths.h"

namespace telefilo {

bool FolderOrLinkExists(const QString& path) {
  struct stat st {};
  return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
         (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode));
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
