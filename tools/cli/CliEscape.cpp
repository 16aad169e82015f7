// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliEscape.h"

namespace telefilo {

QString EscapeListField(const QString& field) {
  QString out;
  out.reserve(field.size());
  for (QChar c : field) {
    const char16_t code = c.unicode();
    switch (code) {
      case u'\\':
        out += QLatin1String("\\\\");
        break;
      case u'\t':
        out += QLatin1String("\\t");
        break;
      case u'\r':
        out += QLatin1String("\\r");
        break;
      case u'\n':
        out += QLatin1String("\\n");
        break;
      default:
        // C1 controls too: U+009B alone starts an escape sequence on
        // terminals that take 8-bit controls.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
          out +=
              QLatin1String("\\x") + QString::number(code, 16).rightJustified(2, QLatin1Char('0'));
        } else if ((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
                   code == 0x2028 || code == 0x2029) {
          // Bidirectional controls reorder the rest of the line on the
          // screen, line and paragraph separators break it.
          out += QStringLiteral("\\u{%1}").arg(QString::number(code, 16).toUpper());
        } else {
          out += c;
        }
    }
  }
  return out;
}

QString EscapeMessage(const QString& text) { return EscapeListField(text); }

QString ShellQuoted(const QString& word) {
  QString quoted = word;
  // Without a backslash, which messages would double.
  quoted.replace(QLatin1Char('\''), QLatin1String("'\"'\"'"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace telefilo
