#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace telefilo {

// Image index of a folder row: the one folder mark of the phone list.
inline constexpr int kFolderImage = 5;

// One row of the phone list.
struct RemoteRow {
  QString caption;   // the name exactly as the phone listed it
  QString sizeText;  // the size as listed
  QString timeText;  // DD.MM.YYYY HH:MM:SS
  int imageIndex = 0;

  bool IsFolder() const { return imageIndex == kFolderImage; }
  bool operator==(const RemoteRow&) const = default;
};

// Image index for a listed type value (exact, case-sensitive match).
int ImageIndexForType(const QString& type);

// YYYYMMDDTHHMMSS[Z] as DD.MM.YYYY HH:MM:SS; missing characters give nothing.
QString ListingTimeText(const QString& modified);

// Parses the folder-listing object received as `lines` (one entry per answer
// packet, joined as they came). Tolerant: a text that ends inside an entry
// ends the parse with the rows complete so far.
QList<RemoteRow> ParseFolderListing(const QStringList& lines);

}  // namespace telefilo
