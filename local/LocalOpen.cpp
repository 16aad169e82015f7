// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalOpen.h"

#include <sys/stat.h>

#include "FolderReading.h"

namespace telefilo {

// A folder that is missing, or is no folder, reports kPathNotFound before the name is looked at.
// Since stat follows links, a link to a folder counts as the folder, and a dangling link named
// `name` gives kFileNotFound.
quint32 CheckBeforeOpen(const QByteArray& folder, const QByteArray& name) {
  struct stat st {};
  if (folder.isEmpty() || ::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
    return kPathNotFound;
  if (name.isEmpty() || ::stat(JoinRawPath(folder, name).constData(), &st) != 0)
    return kFileNotFound;
  return kOpenReady;
}

QString ExecErrorText(quint32 code) {
  // For example, kBadFormat (11) gives "b", padded to "0000000b" and upper-cased: "Exec Error
  // $0000000B (ERROR_BAD_FORMAT)"; kOpenReady (32) gets no name: "Exec Error $00000020".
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
