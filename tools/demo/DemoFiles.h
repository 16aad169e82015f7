// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace telefilo::demo {

// The size of the one large file: big enough that the progress window is
// seen at work for some ten seconds at the demo phone's pace.
inline constexpr qint64 kLargeVideoSize = 1024 * 1024;

// Fills `root` with the demo phone's memory: Pictures, Audio, Video and
// Ringtones with sample files, among them a name longer than the phone's
// 36 characters, one with an apostrophe and an ampersand, names outside
// ASCII, and one large video. Returns the paths written, relative to
// `root`. Throws std::runtime_error naming the file that could not be written.
QStringList WritePhoneMemory(const QString& root);

// A few files on the computer's side for trying uploads: a ring tone and a
// picture.
QStringList WriteUploadSamples(const QString& folder);

}  // namespace telefilo::demo
