// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace telefilo {

// The file types the local list shows: pictures, sounds, videos and ring
// tones, by extension, all lower case.
inline constexpr const char* kMediaExtensions =
    "jpg;jpeg;gif;mp3;apl;3gp;mp4;amr;imy;mid;midi;bas;wmv;wma;aac";
const QStringList& MediaExtensions();

// The characters after the name's last ".", unless a "/" or ":" follows
// that dot; empty for a name without such a dot or ending in ".".
QString FileExtension(const QString& name);

// Whether the list shows a file of this name: its extension, lower-cased by
// the locale's rules, is one of the media extensions.
bool IsMediaFileName(const QString& name);

}  // namespace telefilo
