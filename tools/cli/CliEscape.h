#pragma once

#include <QString>

namespace telefilo {

// A field of a `list` line with backslash, TAB, CR and LF written as \\, \t,
// \r and \n and every other control character (C0 and DEL) as \xHH, so that
// every entry stays one line of tab-separated fields and no name can move
// the terminal's cursor or colour it, whatever the phone named it.
QString EscapeListField(const QString& field);

// A message for the terminal, written with the escapes of a list field: the
// names it quotes come from the phone or the disk.
QString EscapeMessage(const QString& text);

}  // namespace telefilo
