// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace telefilo {

// What stands in the way of opening a listed file, in the numbers the
// program reports them with.
inline constexpr quint32 kOpenReady = 32;
inline constexpr quint32 kFileNotFound = 2;
inline constexpr quint32 kPathNotFound = 3;
inline constexpr quint32 kBadFormat = 11;

// kPathNotFound when `folder` is no folder, kFileNotFound when it holds no
// `name`, kOpenReady otherwise. Both in the file system's bytes; it may wait
// on the disk, so never on the window's thread.
quint32 CheckBeforeOpen(const QByteArray& folder, const QByteArray& name);

// "Exec Error $" with the number as eight upper-case hexadecimal digits and
// the error's name for the known numbers, e.g.
// "Exec Error $00000002 (ERROR_FILE_NOT_FOUND)".
QString ExecErrorText(quint32 code);

}  // namespace telefilo
