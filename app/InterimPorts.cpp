/*
 * Builds a text of "NAME=device" lines ended by CR LF, in two parts. First come the /dev entries
 * matching ttyACM* or rfcomm*, sorted by name. Then comes each ':'-separated path named in
 * TELEFILO_PORTS.
 */
#include "InterimPorts.h"

#include <QDir>
#include <QStringList>

namespace telefilo {

QString InterimPortList() {
  QString text;
  int index = 0;
  const QDir dev(QStringLiteral("/dev"));
  const QStringList found =
      dev.entryList({QStringLiteral("ttyACM*"), QStringLiteral("rfcomm*")}, QDir::System,
                    QDir::Name);
  for (const QString& name : found) {
    // rfcomm entries keep their own number: rfcomm0 gives \DEVICE\BTHMODEM0 after upper-casing.
    // ttyACM entries are numbered by their place in this list, zero-padded to three digits. So a
    // lone ttyACM3 still gives USBSER000.
    const QString value = name.startsWith(QLatin1String("rfcomm"))
                              ? QStringLiteral("\\Device\\BthModem") + name.mid(6)
                              : QStringLiteral("\\Device\\USBSER%1").arg(index++, 3, 10, QLatin1Char('0'));
    text += value.toUpper() + QLatin1Char('=') + dev.filePath(name) + QStringLiteral("\r\n");
  }
  const QString named = qEnvironmentVariable("TELEFILO_PORTS");
  int extra = 0;
  // SkipEmptyParts drops empty fields, so "a::b:" gives SERIAL0=a and SERIAL1=b, and an unset
  // variable adds nothing.
  for (const QString& path : named.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    text += QStringLiteral("\\DEVICE\\SERIAL%1=").arg(extra++) + path + QStringLiteral("\r\n");
  }
  return text;
}

}  // namespace telefilo
