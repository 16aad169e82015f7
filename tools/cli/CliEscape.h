// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace telefilo {

// A field of a `list` line with backslash, TAB, CR and LF written as \\, \t,
// \r and \n and every other control character (C0 and DEL) as \xHH, so that
// every entry stays one line of tab-separated fields and no name can move
// the terminal's cursor or colour it, whatever the phone named it. The
// bidirectional controls U+202A-U+202E and U+2066-U+2069 and the separators
// U+2028 and U+2029 are written \u{XXXX} (the code in upper-case hex).
QString EscapeListField(const QString& field);

// A message for the terminal, written with the escapes of a list field: the
// names it quotes come from the phone or the disk.
QString EscapeMessage(const QString& text);

// `word` in single quotes for a POSIX shell, a single quote in it as '"'"'.
QString ShellQuoted(const QString& word);

}  // namespace telefilo
