#include "FolderListing.h"

#include <QXmlStreamReader>

namespace telefilo {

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

QString ListingTimeText(const QString& t) {
  // 1-based positions of the timestamp, as read off YYYYMMDDTHHMMSS.
  auto at = [&t](int from, int count) { return t.mid(from - 1, count); };
  return at(7, 2) + u'.' + at(5, 2) + u'.' + at(1, 4) + u' ' + at(10, 2) + u':' + at(12, 2) + u':' +
         at(14, 2);
}

QList<RemoteRow> ParseFolderListing(const QStringList& lines) {
  // The engine keeps each byte as one character; the listing itself is UTF-8.
  QByteArray bytes = lines.join(QString()).toLatin1();
  while (bytes.endsWith('\0')) bytes.chop(1);

  QList<RemoteRow> rows;
  QXmlStreamReader reader(bytes);
  while (!reader.atEnd()) {
    if (reader.readNext() != QXmlStreamReader::StartElement) continue;
    const bool isFolder = reader.name() == QLatin1String("folder");
    if (!isFolder && reader.name() != QLatin1String("file")) continue;
    const QXmlStreamAttributes attributes = reader.attributes();
    RemoteRow row;
    row.caption = attributes.value(QLatin1String("name")).toString();
    row.sizeText = attributes.value(QLatin1String("size")).toString();
    row.timeText = ListingTimeText(attributes.value(QLatin1String("modified")).toString());
    row.imageIndex = isFolder
                         ? kFolderImage
                         : ImageIndexForType(attributes.value(QLatin1String("type")).toString());
    rows.append(row);
  }
  return rows;
}

}  // namespace telefilo
