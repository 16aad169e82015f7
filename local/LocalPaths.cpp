// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalPaths.h"

namespace telefilo {

QString JoinPath(const QString& folder, const QString& name) {
  if (folder.endsWith(QLatin1Char('/'))) return folder + name;
  return folder + QLatin1Char('/') + name;
}

QString LastPathComponent(const QString& path) {
  // Trimming "/" would leave it whole, and the text after its slash would be empty.
  if (path == QLatin1String("/")) return path;
  QString trimmed = path;
  while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
  return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace telefilo
