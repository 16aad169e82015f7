// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortMap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>

namespace telefilo {

namespace {

// The trailing number of a tty name and where it starts.
struct NameParts {
  QStringView letters;
  QStringView digits;
};

NameParts Split(const QString& name) {
  qsizetype start = name.size();
  while (start > 0 && name[start - 1].isDigit() && name[start - 1].unicode() < 128) --start;
  return {QStringView(name).left(start), QStringView(name).mid(start)};
}

// Compares two runs of decimal digits by value, whatever their length.
int CompareNumbers(QStringView a, QStringView b) {
  while (a.size() > 1 && a.front() == QLatin1Char('0')) a = a.mid(1);
  while (b.size() > 1 && b.front() == QLatin1Char('0')) b = b.mid(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

// The entries of the tty folder; none when it cannot be read.
std::optional<QStringList> EntryNames(int folder) {
  // The stream owns a descriptor of its own, so the map's stays open.
  const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::nullopt;
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    ::close(copy);
    return std::nullopt;
  }
  ::rewinddir(stream);
  QStringList names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) break;
    const QString name = QFile::decodeName(entry->d_name);
    if (name != QLatin1String(".") && name != QLatin1String("..")) names.append(name);
  }
  const bool failed = errno != 0;
  ::closedir(stream);
  if (failed) return std::nullopt;
  return names;
}

// "rfcomm" and a number: a Bluetooth modem's tty.
bool IsRfcommName(const QString& name) {
  const NameParts parts = Split(name);
  return parts.letters == QLatin1String("rfcomm") && !parts.digits.isEmpty();
}

enum class Kind { UsbModem, BluetoothModem, OtherSerial, NotAPort, Unreadable };

Kind Classify(int folder, const QString& name) {
  const QByteArray tty = QFile::encodeName(name);
  struct stat info {};
  if (::fstatat(folder, tty.constData(), &info, 0) != 0) return Kind::Unreadable;  // vanished

  char target[PATH_MAX];
  const QByteArray driverLink = tty + "/device/driver";
  const ssize_t length = ::readlinkat(folder, driverLink.constData(), target, sizeof target - 1);
  if (length >= 0) {
    const QByteArray driver = QByteArray(target, length).split('/').last();
    if (driver == "cdc_acm") return Kind::UsbModem;
  } else if (errno != ENOENT && errno != ENOTDIR && errno != EINVAL) {
    return Kind::Unreadable;
  }

  if (IsRfcommName(name)) return Kind::BluetoothModem;

  const QByteArray deviceLink = tty + "/device";
  if (::fstatat(folder, deviceLink.constData(), &info, 0) == 0) return Kind::OtherSerial;
  return Kind::NotAPort;
}

// Whether the device node is not there. A node that cannot be looked at
// (a folder without search permission) counts as there: opening it tells why.
bool NodeIsGone(const QString& node) {
  struct stat info {};
  if (::lstat(QFile::encodeName(node).constData(), &info) == 0) return false;
  return errno == ENOENT || errno == ENOTDIR;
}

}  // namespace

bool TtyNameLess(const QString& a, const QString& b) {
  const NameParts left = Split(a);
  const NameParts right = Split(b);
  if (const int letters = left.letters.compare(right.letters); letters != 0) return letters < 0;
  if (const int number = CompareNumbers(left.digits, right.digits); number != 0) return number < 0;
  return a < b;  // ttyS01 and ttyS1: any fixed order
}

PortMap::PortMap(const PortMapRoots& roots) : roots_(roots) {
  fd_ = ::open(QFile::encodeName(ClassFolder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) openError_ = errno;
}

PortMap::~PortMap() {
  if (fd_ >= 0) ::close(fd_);
}

QString PortMap::ClassFolder() const {
  return QDir::cleanPath(roots_.sys + QStringLiteral("/class/tty"));
}

std::optional<QList<PortMapValue>> PortMap::Values() const {
  if (fd_ < 0) return std::nullopt;
  std::optional<QStringList> entries = EntryNames(fd_);
  if (!entries) return std::nullopt;
  QStringList& names = *entries;
  std::sort(names.begin(), names.end(), TtyNameLess);

  QList<PortMapValue> values;
  int usbIndex = 0;
  int serialIndex = 0;
  for (const QString& name : names) {
    const Kind kind = Classify(fd_, name);
    if (kind == Kind::NotAPort || kind == Kind::Unreadable) continue;
    // The kernel deletes a port's node before its tty leaves the class
    // folder, and only the node's going wakes the watcher: a tty without its
    // node is a port on its way out (or not yet in) and not listed.
    const QString node = QDir::cleanPath(roots_.dev + QLatin1Char('/') + name);
    if (NodeIsGone(node)) continue;
    QString valueName;
    switch (kind) {
      case Kind::UsbModem:
        valueName = QStringLiteral("\\Device\\USBSER%1").arg(usbIndex++, 3, 10, QLatin1Char('0'));
        break;
      case Kind::BluetoothModem:
        valueName = QStringLiteral("\\Device\\BthModem") + name.mid(6);
        break;
      case Kind::OtherSerial:
        valueName = QStringLiteral("\\Device\\Serial%1").arg(serialIndex++);
        break;
      case Kind::NotAPort:
      case Kind::Unreadable:
        continue;
    }
    values.append({valueName, node});
  }
  return values;
}

}  // namespace telefilo
