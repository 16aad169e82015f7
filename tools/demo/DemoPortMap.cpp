// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoPortMap.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace telefilo::demo {

namespace {

// QDir::mkpath also makes any missing parents and succeeds when the folder already exists, so a
// tree whose upper folders were made by an earlier call still works.
void MakeFolder(const QString& path) {
  if (!QDir().mkpath(path)) throw std::runtime_error("cannot create " + path.toStdString());
}

// QFile::link makes a symbolic link and fails when `link` already exists, so building a second map
// under the same base throws here.
void MakeLink(const QString& target, const QString& link) {
  if (!QFile::link(target, link)) {
    throw std::runtime_error("cannot make the link " + link.toStdString() + " to " +
                             target.toStdString());
  }
}

}  // namespace

DemoPortMap MakeUsbModemPortMap(const QString& base, const QString& device) {
  const QDir root(base);
  DemoPortMap map;
  map.sys = root.filePath(QStringLiteral("sys"));
  map.dev = root.filePath(QStringLiteral("dev"));
  map.port = map.dev + QStringLiteral("/ttyACM0");

  const QString driver = map.sys + QStringLiteral("/bus/usb/drivers/cdc_acm");
  const QString tty = map.sys + QStringLiteral("/class/tty/ttyACM0");
  MakeFolder(driver);
  // The device folder must exist before the driver link can be placed inside it.
  MakeFolder(tty + QStringLiteral("/device"));
  MakeLink(driver, tty + QStringLiteral("/device/driver"));
  MakeFolder(map.dev);
  // The port is a link to the pseudo-terminal, so the device's path can be read back from the
  // port's link target.
  MakeLink(device, map.port);
  return map;
}

}  // namespace telefilo::demo
