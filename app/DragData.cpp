// SPDX-License-Identifier: GPL-3.0-or-later
#include "DragData.h"

#include <sys/stat.h>

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QMimeData>
#include <QUrl>
#include <functional>


namespace telefilo {

namespace {

// Guards against data of another version, or not ours at all.
constexpr quint32 kFormat = 1;
// A drag never carries more rows than a list can show; this bounds what a
// stranger's data may make us allocate.
constexpr quint32 kMaxRows = 1000000;

// The data of `origin` (empty: anyone's), its entries written by `write`.
QByteArray Encode(const QByteArray& origin, const std::function<void(QDataStream&)>& write) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << kFormat << origin;
  write(out);
  return bytes;
}

// Reads `count` entries with `read`; false when the data is cut short, not
// ours or not from `origin`.
bool Decode(const QByteArray& bytes, const QByteArray& origin,
            const std::function<bool(QDataStream&, quint32)>& read) {
  QDataStream in(bytes);
  quint32 format = 0;
  QByteArray from;
  quint32 count = 0;
  in >> format >> from >> count;
  if (in.status() != QDataStream::Ok || format != kFormat || from != origin || count > kMaxRows)
    return false;
  return read(in, count) && in.status() == QDataStream::Ok;
}

// The last part of a path, without the separators that end it.
QByteArray LastPart(QByteArray path) {
  while (path.size() > 1 && path.endsWith('/')) path.chop(1);
  const qsizetype slash = path.lastIndexOf('/');
  return slash < 0 ? path : path.mid(slash + 1);
}

}  // namespace

QMimeData* MakePhoneRowsData(const QList<TransferRow>& rows, const QByteArray& origin) {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kPhoneRowsMime), Encode(origin, [&](QDataStream& out) {
                  out << static_cast<quint32>(rows.size());
                  for (const TransferRow& row : rows)
                    out << row.caption << row.sizeText << qint32(row.imageIndex) << row.modified;
                }));
  return data;
}

std::optional<QList<TransferRow>> PhoneRowsOf(const QMimeData& data, const QByteArray& origin) {
  if (!data.hasFormat(QString::fromLatin1(kPhoneRowsMime))) return std::nullopt;
  QList<TransferRow> rows;
  const bool ok = Decode(data.data(QString::fromLatin1(kPhoneRowsMime)), origin,
                         [&](QDataStream& in, quint32 count) {
                           for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
                             TransferRow row;
                             qint32 image = 0;
                             in >> row.caption >> row.sizeText >> image >> row.modified;
                             row.imageIndex = image;
                             rows.append(row);
                           }
                           return true;
                         });
  if (!ok) return std::nullopt;
  return rows;
}

QMimeData* MakeLocalRowsData(const LocalItems& items) {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kLocalRowsMime), Encode(QByteArray(), [&](QDataStream& out) {
                  out << static_cast<quint32>(items.items.size());
                  for (const LocalItem& item : items.items)
                    out << item.caption << item.sizeText << item.path
                        << qint32(static_cast<int>(item.kind));
                  out << items.folder;
                }));
  return data;
}

std::optional<LocalItems> LocalItemsOf(const QMimeData& data) {
  LocalItems result;
  if (data.hasFormat(QString::fromLatin1(kLocalRowsMime))) {
    const bool ok = Decode(data.data(QString::fromLatin1(kLocalRowsMime)), QByteArray(),
                           [&](QDataStream& in, quint32 count) {
                             for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
                               LocalItem item;
                               qint32 kind = 0;
                               in >> item.caption >> item.sizeText >> item.path >> kind;
                               if (kind < 0 || kind > static_cast<int>(LocalItem::Kind::Unknown))
                                 return false;
                               item.kind = static_cast<LocalItem::Kind>(kind);
                               // Rows of our own lists never name another place;
                               // a stream that does is no drag of ours.
                               if (item.caption.isEmpty() || item.caption == QLatin1String(".") ||
                                   item.caption == QLatin1String("..") ||
                                   item.caption.contains(QLatin1Char('/')) ||
                                   item.caption.contains(QChar(0)) || item.path.contains('\0'))
                                 return false;
                               result.items.append(item);
                             }
                             in >> result.folder;
                             return true;
                           });
    if (!ok) return std::nullopt;
    return result;
  }
  if (!data.hasUrls()) return std::nullopt;
  for (const QUrl& url : data.urls()) {
    // A file of another machine's is no file of ours.
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
      return std::nullopt;
    // The path's own bytes: a name that is not valid UTF-8 stays the file's.
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    while (path.size() > 1 && path.endsWith('/')) path.chop(1);
    const QByteArray name = LastPart(path);
    // "." and ".." name another folder than they seem to; a NUL would cut
    // the path the disk is asked about short of the name shown.
    if (name.isEmpty() || name == "/" || name == "." || name == ".." || path.contains('\0') ||
        !path.startsWith('/'))
      return std::nullopt;
    result.items.append({QFile::decodeName(name), QString(), path, LocalItem::Kind::Unknown});
  }
  if (result.items.isEmpty()) return std::nullopt;
  // The captions' folder where they all share one.
  const QByteArray first = result.items.first().path;
  const QByteArray folder = first.left(first.size() - LastPart(first).size());
  bool shared = true;
  for (const LocalItem& item : result.items)
    shared = shared && item.path.left(item.path.size() - LastPart(item.path).size()) == folder;
  if (shared) result.folder = QFile::decodeName(folder.size() > 1 ? folder.chopped(1) : folder);
  return result;
}

void ResolveLocalItems(const QList<LocalItem>& items, QList<TransferRow>& rows,
                       QList<QByteArray>& paths) {
  for (const LocalItem& item : items) {
    bool folder = item.kind == LocalItem::Kind::Folder;
    if (item.kind == LocalItem::Kind::Unknown) {
      struct stat status {};
      folder = ::stat(item.path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
    }
    rows.append(folder ? TransferRow{item.caption, QString(), kFolderImage}
                       : TransferRow{item.caption, item.sizeText, 0});
    paths.append(item.path);
  }
}

}  // namespace telefilo
