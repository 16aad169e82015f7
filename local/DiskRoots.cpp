#include "DiskRoots.h"

#include <sys/stat.h>

#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>

namespace telefilo {

namespace {

bool UnderFolder(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool IsRemovableMediaMount(const QString& path) {
  return UnderFolder(path, QStringLiteral("/media")) ||
         UnderFolder(path, QStringLiteral("/run/media"));
}

}  // namespace

QList<MountedVolume> MountedVolumes() {
  QList<MountedVolume> volumes;
  for (const QStorageInfo& info : QStorageInfo::mountedVolumes()) {
    if (!info.isValid() || !info.isReady()) continue;
    volumes.append({info.rootPath(), info.device(), info.fileSystemType(), info.subvolume()});
  }
  return volumes;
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
    if (seen.contains(identity)) continue;
    seen.insert(identity);
    roots.append(volume.rootPath);
  }
  return roots;
}

QStringList FixedDiskRoots() { return FixedDiskRoots(MountedVolumes(), IsBlockDevice); }

}  // namespace telefilo
