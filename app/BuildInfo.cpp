// SPDX-License-Identifier: GPL-3.0-or-later
#include "BuildInfo.h"

#include <QDate>
#include <QLocale>

namespace telefilo {

QString ProgramVersion() { return QStringLiteral(TELEFILO_VERSION); }

QString ProgramHomepage() { return QStringLiteral(TELEFILO_HOMEPAGE); }

QString ProgramContact() { return QStringLiteral(TELEFILO_CONTACT); }

QString BuildDate() {
  // __DATE__ is "Mmm dd yyyy" with the day padded by a space.
  const QString text = QString::fromLatin1(__DATE__).simplified();
  const QDate date = QLocale::c().toDate(text, QStringLiteral("MMM d yyyy"));
  return date.isValid() ? date.toString(Qt::ISODate) : text;
}

QString MainWindowCaption() {
  return QStringLiteral("Telefilo for Motorola\u00AE mobile phones ") + ProgramVersion() +
         QStringLiteral("  [") + BuildDate() + QStringLiteral("]");
}

}  // namespace telefilo
