// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "PortMapRoots.h"

// A temporary port map: <root>/sys/class/tty with one folder per tty and
// <root>/dev with the device nodes, laid out as sysfs and devtmpfs do. A
// USB modem's tty has device/driver linking to a folder named cdc_acm; a
// device node is a symbolic link, to a pseudo-terminal where a test opens it.
class PortMapTree {
 public:
  PortMapTree() { ok_ = dir_.isValid() && QDir().mkpath(TtyFolder()) && QDir().mkpath(Dev()); }

  bool ok() const { return ok_; }
  QString Sys() const { return dir_.filePath(QStringLiteral("sys")); }
  QString Dev() const { return dir_.filePath(QStringLiteral("dev")); }
  QString TtyFolder() const { return Sys() + QStringLiteral("/class/tty"); }
  telefilo::PortMapRoots Roots() const { return {Sys(), Dev()}; }
  QString Node(const QString& tty) const { return Dev() + QLatin1Char('/') + tty; }

  // A tty in the class folder. `driver` empty: a device without a driver
  // link; `withDevice` false: no device at all (a virtual console).
  bool AddTty(const QString& tty, const QString& driver, bool withDevice = true) {
    const QString folder = TtyFolder() + QLatin1Char('/') + tty;
    if (!QDir().mkpath(folder)) return false;
    if (!withDevice) return true;
    if (!QDir().mkpath(folder + QStringLiteral("/device"))) return false;
    if (driver.isEmpty()) return true;
    const QString driverFolder = dir_.filePath(QStringLiteral("drivers/") + driver);
    return QDir().mkpath(driverFolder) &&
           QFile::link(driverFolder, folder + QStringLiteral("/device/driver"));
  }

  // The device node: a link to `target` (a file that need not exist).
  bool AddNode(const QString& tty, const QString& target) { return QFile::link(target, Node(tty)); }

  // A USB modem appears as the kernel makes it: the tty, then the node.
  bool Plug(const QString& tty, const QString& target) {
    return AddTty(tty, QStringLiteral("cdc_acm")) && AddNode(tty, target);
  }

  // And goes: the node, then the tty.
  bool Unplug(const QString& tty) {
    return QFile::remove(Node(tty)) &&
           QDir(TtyFolder() + QLatin1Char('/') + tty).removeRecursively();
  }

 private:
  QTemporaryDir dir_;
  bool ok_ = false;
};
