// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "Transfers.h"

class QMimeData;

namespace telefilo {

// What a drag between the window's lists carries. Phone rows and local
// rows each have a type of their own, so that neither lands on its own side.
inline constexpr char kPhoneRowsMime[] = "application/x-telefilo-phone-rows";
inline constexpr char kLocalRowsMime[] = "application/x-telefilo-local-rows";

// One local file or folder to send.
struct LocalItem {
  enum class Kind { File, Folder, Unknown };  // Unknown: the disk is asked when it is sent
  QString caption;                            // the name it goes to the phone under
  QString sizeText;
  QByteArray path;  // the whole path in the file system's bytes
  Kind kind = Kind::File;
  bool operator==(const LocalItem&) const = default;
};

// Local items, and the folder their captions are shown in (empty: they
// come from several folders).
struct LocalItems {
  QList<LocalItem> items;
  QString folder;
};

// Phone rows name files in one window's phone folder: `origin` tells that
// window, so that rows from another window's phone are never taken.
QMimeData* MakePhoneRowsData(const QList<TransferRow>& rows, const QByteArray& origin);
// The phone rows `data` carries from `origin`; nothing when it carries none.
std::optional<QList<TransferRow>> PhoneRowsOf(const QMimeData& data, const QByteArray& origin);

QMimeData* MakeLocalRowsData(const LocalItems& items);
// The local items `data` carries: the window's own local rows, or files
// another program dropped as URLs (whose kind is not known yet). Nothing
// when it carries neither, or a URL that is not a local file with a name.
std::optional<LocalItems> LocalItemsOf(const QMimeData& data);

// Each item's kind, the disk asked where it is unknown; the rows to send
// and their paths. Runs off the window's thread: the disk may not answer.
void ResolveLocalItems(const QList<LocalItem>& items, QList<TransferRow>& rows,
                       QList<QByteArray>& paths);

}  // namespace telefilo
