// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace telefilo {

// The folder a node of the local tree stands for: its full path without a
// trailing separator ("/" alone for the file system's root). An empty path
// stands for a folder that is missing. `raw` is the same path in the file
// system's bytes, which the text may not carry whole (a name that is not
// valid UTF-8 shows with U+FFFD); empty: the text's own encoding.
struct TDirName {
  QString path;
  QByteArray raw;
};

// `folder` + "/" + `name`, without doubling the separator after "/".
QString JoinPath(const QString& folder, const QString& name);

// The last component of a path ("Desktop" for "/home/ann/Desktop"); the
// path itself for "/".
QString LastPathComponent(const QString& path);

}  // namespace telefilo

Q_DECLARE_METATYPE(telefilo::TDirName)
