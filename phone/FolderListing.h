// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QDateTime>
#include <QString>
#include <optional>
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
  QString modified = {};  // the listing's own time, YYYYMMDDTHHMMSS[Z]

  bool IsFolder() const { return imageIndex == kFolderImage; }
  // Rows are alike when they show alike; the listed time goes with timeText.
  bool operator==(const RemoteRow& other) const {
    return caption == other.caption && sizeText == other.sizeText &&
           timeText == other.timeText && imageIndex == other.imageIndex;
  }
};

// Image index for a listed type value (exact, case-sensitive match).
int ImageIndexForType(const QString& type);

// YYYYMMDDTHHMMSS[Z] as DD.MM.YYYY HH:MM:SS; missing characters give nothing.
QString ListingTimeText(const QString& modified);

// YYYYMMDDTHHMMSS[Z] as a moment: UTC with the "Z", local time without it;
// nothing when the text is no such time.
std::optional<QDateTime> ListingTime(const QString& modified);

// Parses the folder-listing object received as `lines` (one entry per answer
// packet, joined as they came). Tolerant: a text that ends inside an entry
// ends the parse with the rows complete so far, and a listing that is not
// well-formed XML (phones send names with a raw "&" or "<") still gives every
// `file` and `folder` element whose attributes can be read by name.
// `readable` (optional) becomes false when nothing at all could be read: the
// text is not a listing and holds no entry.
QList<RemoteRow> ParseFolderListing(const QStringList& lines, bool* readable = nullptr);

// The lenient reading on its own: entries found by their tags, attributes by
// name, entities decoded where they are well-formed and a raw "&" kept.
QList<RemoteRow> ParseFolderListingLeniently(const QString& text);

}  // namespace telefilo
