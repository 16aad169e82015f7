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
        } else {
          out += c;
        }
    }
  }
  return out;
}

QString EscapeMessage(const QString& text) { return EscapeListField(text); }

}  // namespace telefilo
