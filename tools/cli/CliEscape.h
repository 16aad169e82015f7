#pragma once

#include <QString>

namespace telefilo {

// A field of a `list` line with backslash, TAB, CR and LF written as \\, \t,
// \r and \n, so that every entry stays one line of tab-separated fields
// whatever the phone named it.
QString EscapeListField(const QString& field);

}  // namespace telefilo
