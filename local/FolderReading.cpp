#include "FolderReading.h"

#include <QDirIterator>
#include <QFileInfo>

#include "MediaFilter.h"

namespace telefilo {

QStringList ListSubFolders(const QString& folder) {
  QStringList names;
  if (folder.isEmpty()) return names;
  QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    it.next();
    const QString name = it.fileName();
    if (!name.startsWith(QLatin1Char('.'))) names.append(name);
  }
  return names;
}

QList<LocalFile> ListMediaFiles(const QString& folder) {
  QList<LocalFile> files;
  if (folder.isEmpty()) return files;
  // Without QDir::Hidden and QDir::System: no dot files, no special files.
  QDirIterator it(folder, QDir::Files);
  while (it.hasNext()) {
    it.next();
    const QString name = it.fileName();
    // The name decides first, so only listed files cost a size query.
    if (!IsMediaFileName(name)) continue;
    // The filter lets links through whatever they lead to; a link to a pipe
    // or a device would block or never end when read.
    const QFileInfo info = it.fileInfo();
    if (!info.isFile()) continue;
    files.append({name, info.size()});
  }
  return files;
}

}  // namespace telefilo
