// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace telefilo {

// What the disk roots need to know of one mounted file system.
struct MountedVolume {
  QString mountPoint;
  QByteArray device;          // the source, e.g. /dev/sda2
  QByteArray fileSystemType;  // e.g. ext4
  QByteArray subvolume;       // btrfs and the like; empty otherwise
  QByteArray root = "/";      // the folder of the file system mounted here
  QByteArray deviceNumber;    // major:minor of the file system; empty when unknown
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

// Whether the mount point `path` is a folder, asked without waking the file
// system mounted there: the kernel answers from what it already holds.
bool IsMountedFolder(const QString& path);

// The mount points of the local disks, in mount-point order: file systems on
// a block device ("/dev/root", the kernel's name for the root device,
// counts), without loop devices, squashfs images, removable media under
// /media or /run/media, and single files mounted over others. A file system
// mounted at several points counts once: where it is mounted whole rather
// than a folder of it (bind mounts), then at its first mount point in that
// order. Where file systems were mounted over one another, the last one
// counts.
QStringList FixedDiskRoots(const QList<MountedVolume>& volumes,
                           const std::function<bool(const QByteArray&)>& isBlockDevice,
                           const std::function<bool(const QString&)>& isFolder = IsMountedFolder);

// The same for this machine.
QStringList FixedDiskRoots();

}  // namespace telefilo
