// SPDX-License-Identifier: GPL-3.0-or-later
#include "MediaFilter.h"

#include <QLocale>

namespace telefilo {

const QStringList& MediaExtensions() {
  // Split once, on the first call; a function-local static is initialised only once even when
  // threads race.
  static const QStringList extensions =
      QString::fromLatin1(kMediaExtensions).split(QLatin1Char(';'));
  return extensions;
}

QString FileExtension(const QString& name) {
  // Scanning from the end makes the last dot win, so "clip.tar.mp4" gives "mp4"; a "/" or ":" met
  // first ends the scan, so "a.b/c" gives empty.
  for (qsizetype i = name.size() - 1; i >= 0; --i) {
    const QChar c = name[i];
    if (c == QLatin1Char('.')) return name.mid(i + 1);
    if (c == QLatin1Char('/') || c == QLatin1Char(':')) break;
  }
  return QString();
}

bool IsMediaFileName(const QString& name) {
  const QString extension = FileExtension(name);
  if (extension.isEmpty()) return false;
  // "PHOTO.JPG" lower-cases to "jpg" and matches.
  return MediaExtensions().contains(QLocale().toLower(extension));
}

}  // namespace telefilo
