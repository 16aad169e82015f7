// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>

namespace telefilo {

// The pixel width of a text on some surface.
using TextWidth = std::function<int(const QString&)>;

// Shortens a path for a box `maxWidth` pixels wide by replacing its leading
// folders with ".../", one at a time, until it fits: /a/b/c/name becomes
// /.../b/c/name, /.../c/name, /.../name, .../name and finally name. The
// result may still be too wide when nothing is left to drop; "/" that does
// not fit becomes empty.
QString ShortenPathForWidth(const QString& path, const TextWidth& width, int maxWidth);

// One step of the shortening: drops the first folder of `folder` (a path
// ending in "/"), together with a ".../" an earlier step put there, and puts
// ".../" in its place; a leading "/" stays.
void DropFirstFolder(QString& folder);

}  // namespace telefilo
