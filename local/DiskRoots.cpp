#include "DiskRoots.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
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
    volume.rootPath = QFile::decodeName(UnescapeMountField(fields[4]));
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

QStringList FixedDiskRoots(const QList<MountedVolume>& volumes,
                           const std::function<bool(const QByteArray&)>& isBlockDevice) {
  QList<MountedVolume> sorted = volumes;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a.rootPath < b.rootPath; });
  QStringList roots;
  QSet<QByteArray> seen;
  for (const MountedVolume& volume : sorted) {
    if (!volume.device.startsWith("/dev/") || volume.device.startsWith("/dev/loop")) continue;
    if (volume.fileSystemType == "squashfs" || IsRemovableMediaMount(volume.rootPath)) continue;
    // A single file mounted over another (as containers do) is no disk root.
    if (!QFileInfo(volume.rootPath).isDir()) continue;
    if (!isBlockDevice(volume.device)) continue;
    const QByteArray identity = volume.device + '\0' + volume.subvolume;
    // A file system mounted over another at the same point hides it: one
    // root for the point.
    if (seen.contains(identity) || roots.contains(volume.rootPath)) continue;
    seen.insert(identity);
    roots.append(volume.rootPath);
  }
  return roots;
}

QStringList FixedDiskRoots() { return FixedDiskRoots(MountedVolumes(), IsBlockDevice); }

}  // namespace telefilo
