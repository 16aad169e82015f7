#include "CliEscape.h"

namespace telefilo {

QString EscapeListField(const QString& field) {
  QString out;
  out.reserve(field.size());
  for (QChar c : field) {
    switch (c.unicode()) {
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
        out += c;
    }
  }
  return out;
}

}  // namespace telefilo
