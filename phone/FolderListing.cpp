// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderListing.h"


#include <QXmlStreamReader>
#include <algorithm>

namespace telefilo {

// Looks the type up in a fixed table, comparing exactly and with case; an unknown or empty type
// gives 0. For example, "video/mp4" gives 3 and "image/png" gives 0. The "folder" entry maps a
// listed type to kFolderImage, so such a row also counts as a folder through IsFolder.
int ImageIndexForType(const QString& type) {
  struct Entry {
    const char* type;
    int image;
  };
  static constexpr Entry kTypes[] = {
      {"image/jpeg", 1},
      {"image/gif", 2},
      {"video/3gpp", 3},
      {"video/mp4", 3},
      {"audio/mp3", 4},
      {"audio/mid", 4},
      {"audio/midi", 4},
      {"audio/amr", 3},
      {"audio/bas", 3},
      {"audio/imelody", 3},
      {"application/audio-playlist", 4},
      {"folder", kFolderImage},
  };
  for (const Entry& entry : kTypes) {
    if (type == QLatin1String(entry.type)) return entry.image;
  }
  return 0;
}

// Takes fixed slices and checks nothing: characters 7–8 (day), 5–6 (month), 1–4 (year), then 10–15
// for the time, skipping the "T" at 9. A short text gives empty slices, but the dots, colons and
// space are still written.
QString ListingTimeText(const QString& t) {
  // 1-based positions of the timestamp, as read off YYYYMMDDTHHMMSS.
  auto at = [&t](int from, int count) { return t.mid(from - 1, count); };
  return at(7, 2) + u'.' + at(5, 2) + u'.' + at(1, 4) + u' ' + at(10, 2) + u':' + at(12, 2) + u':' +
         at(14, 2);
}

// Drops one trailing "Z" and then needs exactly 15 characters. The format's parse rejects
// non-digits and out-of-range fields. The result without "Z" is read in local time.
std::optional<QDateTime> ListingTime(const QString& modified) {
  const bool utc = modified.endsWith(QLatin1Char('Z'));
  const QString stamp = utc ? modified.chopped(1) : modified;
  if (stamp.size() != 15) return std::nullopt;
  const QDateTime time = QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd'T'HHmmss"));
  if (!time.isValid()) return std::nullopt;
  // The same wall-clock figures, read in UTC when the phone says so.
  return utc ? QDateTime(time.date(), time.time(), Qt::UTC) : time;
}

namespace {

// A folder row always gets kFolderImage, whatever its type says. The raw listed time is kept
// beside its shown form.
RemoteRow MakeRow(bool isFolder, const QString& name, const QString& size, const QString& type,
                  const QString& modified) {
  RemoteRow row;
  row.caption = name;
  row.sizeText = size;
  row.timeText = ListingTimeText(modified);
  row.modified = modified;
  row.imageIndex = isFolder ? kFolderImage : ImageIndexForType(type);
  return row;
}

// The longest entity name read, its "&" and ";" not counted (&#x10FFFF is 8).
constexpr qsizetype kLongestEntity = 12;

// Decodes the entities XML defines and character references; anything else
// after "&" is taken as it stands.
QString DecodeEntities(QStringView value) {
  QString out;
  out.reserve(value.size());
  qsizetype i = 0;
  while (i < value.size()) {
    const QChar c = value[i];
    if (c != u'&') {
      out.append(c);
      ++i;
      continue;
    }
    // An entity is short; looking further for its ";" would make a value
    // full of raw "&" take quadratic time.
    const qsizetype found = value.mid(i + 1, kLongestEntity).indexOf(u';');
    const qsizetype semicolon = found < 0 ? -1 : i + 1 + found;
    if (semicolon < 0) {
      out.append(c);
      ++i;
      continue;
    }
    // The text between "&" and ";", without either of them.
    const QStringView entity = value.mid(i + 1, semicolon - i - 1);
    QString decoded;
    if (entity == u"amp") {
      decoded = QStringLiteral("&");
    } else if (entity == u"apos") {
      decoded = QStringLiteral("'");
    } else if (entity == u"quot") {
      decoded = QStringLiteral("\"");
    } else if (entity == u"lt") {
      decoded = QStringLiteral("<");
    } else if (entity == u"gt") {
      decoded = QStringLiteral(">");
    } else if (entity.startsWith(u'#') && entity.size() > 1) {
      bool ok = false;
      // Hex needs an "x" or "X" and at least one digit after it. For example, "&#x41;" gives the
      // entity "#x41", the code 0x41 and the character "A".
      const bool hex = entity.size() > 2 && (entity[1] == u'x' || entity[1] == u'X');
      const uint code = hex ? entity.mid(2).toUInt(&ok, 16) : entity.mid(1).toUInt(&ok, 10);
      // Rejects 0, anything above the last code point and the surrogate range. These have no
      // character of their own.
      if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
        decoded = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
      }
    }
    // An unknown or invalid entity keeps only the "&" and moves one character on. The rest, ";"
    // included, is then read again as plain text.
    if (decoded.isEmpty()) {
      out.append(c);
      ++i;
      continue;
    }
    out.append(decoded);
    i = semicolon + 1;
  }
  return out;
}

bool IsSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

QList<RemoteRow> ParseFolderListingLeniently(const QString& text) {
  QList<RemoteRow> rows;
  qsizetype pos = 0;
  const qsizetype size = text.size();
  while (pos < size) {
    const qsizetype open = text.indexOf(u'<', pos);
    if (open < 0) break;
    qsizetype at = open + 1;
    // The element's name runs to a space, "/" or ">".
    qsizetype nameEnd = at;
    // The name also stops at "<", so a tag cut short does not swallow the next one.
    while (nameEnd < size && !IsSpace(text[nameEnd]) && text[nameEnd] != u'/' &&
           text[nameEnd] != u'>' && text[nameEnd] != u'<') {
      ++nameEnd;
    }
    const QStringView element = QStringView(text).mid(at, nameEnd - at);
    const bool isFolder = element == u"folder";
    const bool wanted = isFolder || element == u"file";
    at = nameEnd;
    // Attributes up to the tag's end; quoted values may hold "<" and ">".
    QString name, sizeText, type, modified;
    bool closed = false;
    while (at < size) {
      const QChar c = text[at];
      if (c == u'>') {
        closed = true;
        ++at;
        break;
      }
      // Leaves `closed` false, so this entry is dropped. `at` stays on the "<" so the outer loop
      // starts the next tag from it.
      if (c == u'<') break;  // a new tag: this one never ended
      if (IsSpace(c) || c == u'/') {
        ++at;
        continue;
      }
      qsizetype keyEnd = at;
      while (keyEnd < size && !IsSpace(text[keyEnd]) && text[keyEnd] != u'=' &&
             text[keyEnd] != u'>' && text[keyEnd] != u'/' && text[keyEnd] != u'<') {
        ++keyEnd;
      }
      const QStringView key = QStringView(text).mid(at, keyEnd - at);
      at = keyEnd;
      while (at < size && IsSpace(text[at])) ++at;
      // A key without "=" is ignored. The scan goes on from after the key.
      if (at >= size || text[at] != u'=') continue;
      ++at;
      while (at < size && IsSpace(text[at])) ++at;
      if (at >= size) break;
      const QChar quote = text[at];
      // An unquoted value is not taken. Its first character is read as the start of the next key.
      if (quote != u'"' && quote != u'\'') continue;
      const qsizetype valueEnd = text.indexOf(quote, at + 1);
      // An unclosed quote leaves no tag to read. `at = size` ends both loops.
      if (valueEnd < 0) {
        at = size;
        break;
      }
      const QString value = DecodeEntities(QStringView(text).mid(at + 1, valueEnd - at - 1));
      at = valueEnd + 1;
      if (key == u"name") {
        name = value;
      } else if (key == u"size") {
        sizeText = value;
      } else if (key == u"type") {
        type = value;
      } else if (key == u"modified") {
        modified = value;
      }
    }
    // Closing tags such as "</folder>" give an empty element name and are never wanted. Entries
    // without a name are dropped too.
    if (closed && wanted && !name.isEmpty()) {
      rows.append(MakeRow(isFolder, name, sizeText, type, modified));
    }
    // At least one character past the "<" each round, so the outer loop always advances.
    pos = std::max(at, open + 1);
  }
  return rows;
}

QList<RemoteRow> ParseFolderListing(const QStringList& lines, bool* readable) {
  // The engine keeps each byte as one character; the listing itself is UTF-8.
  QByteArray bytes = lines.join(QString()).toLatin1();
  while (bytes.endsWith('\0')) bytes.chop(1);

  QList<RemoteRow> rows;
  // The reader gets raw bytes and decodes them itself, as UTF-8 unless the text declares another
  // encoding.
  QXmlStreamReader reader(bytes);
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    const bool isFolder = reader.name() == QLatin1String("folder");
    if (!isFolder && reader.name() != QLatin1String("file")) continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    // Unlike the lenient reading, this keeps entries with an empty or missing name.
    rows.append(MakeRow(isFolder, attributes.value(QLatin1String("name")).toString(),
                        attributes.value(QLatin1String("size")).toString(),
                        attributes.value(QLatin1String("type")).toString(),
                        attributes.value(QLatin1String("modified")).toString()));
  }
  // A text cut off inside an entry is also an error here. The rows read before the error are still
  // kept.
  const bool wellFormed = !reader.hasError();
  if (!wellFormed) {
    // Real phones send raw "&" and "<" in names; read what can be read.
    const QList<RemoteRow> lenient = ParseFolderListingLeniently(QString::fromUtf8(bytes));
    // The lenient rows are taken only when they are at least as many. A lenient pass that finds
    // fewer keeps the strict rows read before the error.
    if (lenient.size() >= rows.size()) rows = lenient;
  }
  // Ill-formed text still counts as readable when either pass gave a row.
  if (readable) *readable = wellFormed || !rows.isEmpty();
  return rows;
}

}  // namespace telefilo
