#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace telefilo {

// What the disk roots need to know of one mounted file system.
struct MountedVolume {
  QString rootPath;           // the mount point
  QByteArray device;          // e.g. /dev/sda2
  QByteArray fileSystemType;  // e.g. ext4
  QByteArray subvolume;       // btrfs and the like; empty otherwise
};

// The mounted file systems listed in `text`, a mount table in the form of
// /proc/self/mountinfo.
QList<MountedVolume> ParseMountInfo(const QByteArray& text);

// The mounted file systems of this process's mount table. Nothing here
// touches a mounted file system, so a network mount whose server is gone
// cannot hold it up.
QList<MountedVolume> MountedVolumes();

// Whether `device` is a block device of this machine.
bool IsBlockDevice(const QByteArray& device);

// The mount points of the local disks, in mount-point order: file systems on
// a block device, without loop devices, squashfs images, and removable media
// under /media or /run/media; a file system mounted at several points (bind
// mounts) counts once, at its first mount point in that order, and so does a
// mount point where one file system was mounted over another.
QStringList FixedDiskRoots(const QList<MountedVolume>& volumes,
                           const std::function<bool(const QByteArray&)>& isBlockDevice);

// The same for this machine.
QStringList FixedDiskRoots();

}  // namespace telefilo
