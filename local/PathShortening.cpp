// SPDX-License-Identifier: GPL-3.0-or-later
#include "PathShortening.h"

namespace telefilo {

namespace {
const QString kEllipsis = QStringLiteral(".../");
const QString kRootedEllipsis = QStringLiteral("/.../");
}  // namespace

void DropFirstFolder(QString& folder) {
  if (folder == QLatin1String("/")) {
    folder.clear();
    return;
  }
  const bool rooted = folder.startsWith(QLatin1Char('/'));
  if (rooted) folder.remove(0, 1);
  // Only the marker of an earlier step is dropped here; a folder whose own
  // name begins with "." is an ordinary first folder.
  if (folder.startsWith(kEllipsis)) folder.remove(0, kEllipsis.size());
  const qsizetype slash = folder.indexOf(QLatin1Char('/'));
  if (slash >= 0) {
    folder = kEllipsis + folder.mid(slash + 1);
  } else {
    folder.clear();
  }
  if (rooted) folder.prepend(QLatin1Char('/'));
}

QString ShortenPathForWidth(const QString& path, const TextWidth& width, int maxWidth) {
  QString result = path;
  const qsizetype split = path.lastIndexOf(QLatin1Char('/'));
  QString folder = path.left(split + 1);
  const QString name = path.mid(split + 1);
  while (!folder.isEmpty() && width(result) > maxWidth) {
    if (folder == kRootedEllipsis) {
      folder = kEllipsis;
    } else {
      DropFirstFolder(folder);
    }
    result = folder + name;
  }
  return result;
}

}  // namespace telefilo
