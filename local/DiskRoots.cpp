// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiskRoots.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <QHash>
#include <algorithm>

namespace telefilo {

namespace {

bool UnderFolder(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Undoes the octal escapes (\040 for a space) of the kernel's mount table.
QByteArray UnescapeMountField(const QByteArray& field) {
  const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  QByteArray out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
        isOctal(field[i + 2]) && isOctal(field[i + 3])) {
      out.append(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                   (field[i + 3] - '0')));
      i += 3;
    } else {
      out.append(field[i]);
    }
  }
  return out;
}

bool IsRemovableMediaMount(const QString& path) {
  return UnderFolder(path, QStringLiteral("/media")) ||
         UnderFolder(path, QStringLiteral("/run/media"));
}

}  // namespace

QList<MountedVolume> ParseMountInfo(const QByteArray& text) {
  QList<MountedVolume> volumes;
  for (const QByteArray& line : text.split('\n')) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const QList<QByteArray> fields = line.split(' ');
    const qsizetype dash = fields.indexOf("-");
    if (dash < 6 || dash + 2 >= fields.size()) continue;
    MountedVolume volume;
    volume.deviceNumber = fields[2];
    volume.root = UnescapeMountField(fields[3]);
    volume.mountPoint = QFile::decodeName(UnescapeMountField(fields[4]));
    volume.fileSystemType = fields[dash + 1];
    volume.device = UnescapeMountField(fields[dash + 2]);
    if (volume.fileSystemType == "btrfs" && dash + 3 < fields.size()) {
      for (const QByteArray& option : fields[dash + 3].split(',')) {
        if (option.startsWith("subvol=")) volume.subvolume = option.mid(7);
      }
    }
    volumes.append(volume);
  }
  return volumes;
}

QList<MountedVolume> MountedVolumes() {
  // Read from the kernel's table alone: asking each file system about itself
  // (as QStorageInfo does) hangs on a network mount whose server is gone.
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return {};
  return ParseMountInfo(table.readAll());
}

bool IsBlockDevice(const QByteArray& device) {
  struct stat st {};
  return ::stat(device.constData(), &st) == 0 && S_ISBLK(st.st_mode);
}

bool IsMountedFolder(const QString& path) {
  // Without AT_STATX_DONT_SYNC a FUSE or network file system would be asked,
  // and one that never answers would hold the caller for good.
  struct statx st {};
  return ::statx(AT_FDCWD, QFile::encodeName(path).constData(),
                 AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW, STATX_TYPE,
                 &st) == 0 &&
         S_ISDIR(st.stx_mode);
}

QStringList FixedDiskRoots(const QList<MountedVolume>& volumes,
                           const std::function<bool(const QByteArray&)>& isBlockDevice,
                           const std::function<bool(const QString&)>& isFolder) {
  // A mount point shows the file system mounted there last.
  QList<MountedVolume> visible;
  QHash<QString, qsizetype> atPoint;
  for (const MountedVolume& volume : volumes) {
    const auto found = atPoint.constFind(volume.mountPoint);
    if (found != atPoint.constEnd()) {
      visible[*found] = volume;
    } else {
      atPoint.insert(volume.mountPoint, visible.size());
      visible.append(volume);
    }
  }
  std::stable_sort(visible.begin(), visible.end(),
                   [](const auto& a, const auto& b) { return a.mountPoint < b.mountPoint; });

  // One mount per file system: the one showing the most of it.
  QHash<QByteArray, MountedVolume> chosen;
  QList<QByteArray> identities;
  for (const MountedVolume& volume : visible) {
    if (!volume.device.startsWith("/dev/") || volume.device.startsWith("/dev/loop")) continue;
    if (volume.fileSystemType == "squashfs" || IsRemovableMediaMount(volume.mountPoint)) continue;
    if (volume.device != "/dev/root" && !isBlockDevice(volume.device)) continue;
    // A single file mounted over another (as containers do) is no disk root.
    if (!isFolder(volume.mountPoint)) continue;
    const QByteArray identity =
        (volume.deviceNumber.isEmpty() ? volume.device : volume.deviceNumber) + '\0' +
        volume.subvolume;
    const auto found = chosen.find(identity);
    if (found == chosen.end()) {
      chosen.insert(identity, volume);
      identities.append(identity);
    } else if (volume.root.size() < found->root.size()) {
      *found = volume;
    }
  }
  QStringList roots;
  for (const QByteArray& identity : identities) roots.append(chosen.value(identity).mountPoint);
  std::sort(roots.begin(), roots.end());
  return roots;
}

QStringList FixedDiskRoots() { return FixedDiskRoots(MountedVolumes(), IsBlockDevice); }

}  // namespace telefilo
