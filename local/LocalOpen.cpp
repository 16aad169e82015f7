// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalOpen.h"

#include <QFileInfo>

#include "LocalPaths.h"

namespace telefilo {

quint32 CheckBeforeOpen(const QString& folder, const QString& name) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return kPathNotFound;
  if (!QFileInfo::exists(JoinPath(folder, name))) return kFileNotFound;
  return kOpenReady;
}

QString ExecErrorText(quint32 code) {
  const QString text = QStringLiteral("Exec Error $") +
                       QString::number(code, 16).rightJustified(8, QLatin1Char('0')).toUpper();
  switch (code) {
    case kFileNotFound:
      return text + QStringLiteral(" (ERROR_FILE_NOT_FOUND)");
    case kPathNotFound:
      return text + QStringLiteral(" (ERROR_PATH_NOT_FOUND)");
    case kBadFormat:
      return text + QStringLiteral(" (ERROR_BAD_FORMAT)");
    default:
      return text;
  }
}

}  // namespace telefilo
