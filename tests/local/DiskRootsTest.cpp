// SPDX-License-Identifier: GPL-3.0-or-later
// The disk roots: local disk file systems, one root each, in mount-point
// order, found from the kernel's mount table without asking the file systems.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "DiskRoots.h"
#include "QtPrinters.h"

namespace {

using telefilo::FixedDiskRoots;
using telefilo::MountedVolume;
using telefilo::ParseMountInfo;

// A mount table line: id, parent, major:minor, root, mount point, options,
// then after the dash the type, the source and the super options.
QByteArray Line(const char* number, const char* root, const char* point, const char* type,
                const char* source, const char* options = "rw") {
  return QByteArray("36 1 ") + number + ' ' + root + ' ' + point + " rw,relatime - " + type + ' ' +
         source + ' ' + options + '\n';
}

// Each case feeds one made-up mount table through ParseMountInfo and FixedDiskRoots, with a fake
// block-device check and a fake folder check, and compares the roots it gets back.
TEST(DiskRootsTest, OneRootPerLocalDiskInMountPointOrder) {
  // Block devices of the imagined machine; /dev/root is no node at all.
  const auto isBlock = [](const QByteArray& device) {
    // This stands in for looking at the device node. /dev/nvme0n9 matches none of these prefixes,
    // so /gone drops out of the first case. /dev/root also gives false, yet the /dev/root case
    // still expects "/" to come back.
    return device.startsWith("/dev/sd") || device.startsWith("/dev/mapper/") ||
           device.startsWith("/dev/loop") || device.startsWith("/dev/mmcblk") ||
           device == "/dev/vda";
  };
  // Every path counts as a folder except /etc/hosts, so only the last case has a mount point that
  // is a file.
  const auto isFolder = [](const QString& path) { return path != QLatin1String("/etc/hosts"); };
  struct Case {
    const char* what;
    QByteArray table;
    QStringList roots;
  };
  // Traces through the cases. In the first case, proc, tmpfs and nfs4 drop out, and so does
  // squashfs, whether it sits on /dev/loop3 or /dev/sdb1. The vfat and exfat mounts under /media
  // and /run/media drop out too, and so does /gone. The rest come back sorted: "/", "/data",
  // "/home". When sda3 is mounted whole at /mnt/data, its bind mount of /u/Photos gives no root.
  // When sda3 is seen only through two bind mounts, just /mnt/other is expected, which sorts
  // before /mnt/share. The three btrfs lines share 0:31; /srv/music repeats subvol=/@home, so only
  // "/" and "/home" remain. The tmpfs over /home takes /home away. The two mounts at /opt give one
  // root.
  const Case cases[] = {
      {"local disks only, in mount-point order",
       Line("8:3", "/", "/home", "ext4", "/dev/sda3") + Line("8:2", "/", "/", "ext4", "/dev/sda2") +
           Line("0:21", "/", "/proc", "proc", "proc") +
           Line("0:22", "/", "/tmp", "tmpfs", "tmpfs") +
           Line("0:40", "/", "/mnt/nas", "nfs4", "server:/export") +
           Line("7:3", "/", "/snap/core", "squashfs", "/dev/loop3") +
           Line("8:17", "/", "/img", "squashfs", "/dev/sdb1") +
           Line("8:33", "/", "/media/ann/STICK", "vfat", "/dev/sdc1") +
           Line("179:1", "/", "/run/media/ann/CARD", "exfat", "/dev/mmcblk0p1") +
           Line("254:1", "/", "/data", "xfs", "/dev/mapper/vg-data") +
           Line("8:99", "/", "/gone", "ext4", "/dev/nvme0n9"),
       {"/", "/data", "/home"}},
      {"a bind mount of a sub-folder names the disk it comes from",
       Line("8:2", "/", "/", "ext4", "/dev/sda2") +
           Line("8:3", "/u/Photos", "/home/u/Photos", "ext4", "/dev/sda3") +
           Line("8:3", "/", "/mnt/data", "ext4", "/dev/sda3"),
       {"/", "/mnt/data"}},
      {"a disk seen only through a bind mount keeps it",
       Line("8:2", "/", "/", "ext4", "/dev/sda2") +
           Line("8:3", "/srv/share", "/mnt/share", "ext4", "/dev/sda3") +
           Line("8:3", "/srv/other", "/mnt/other", "ext4", "/dev/sda3"),
       {"/", "/mnt/other"}},
      {"the kernel's /dev/root counts", Line("179:2", "/", "/", "ext4", "/dev/root"), {"/"}},
      {"btrfs subvolumes each count, their bind mounts not",
       Line("0:31", "/@", "/", "btrfs", "/dev/sda4", "rw,subvol=/@") +
           Line("0:31", "/@home", "/home", "btrfs", "/dev/sda4", "rw,subvol=/@home") +
           Line("0:31", "/@home/u/Music", "/srv/music", "btrfs", "/dev/sda4", "rw,subvol=/@home"),
       {"/", "/home"}},
      {"a file system mounted over another hides it",
       Line("8:2", "/", "/", "ext4", "/dev/sda2") + Line("8:3", "/", "/home", "ext4", "/dev/sda3") +
           Line("0:50", "/", "/home", "tmpfs", "tmpfs") +
           Line("8:5", "/", "/opt", "ext4", "/dev/sda5") +
           Line("8:6", "/", "/opt", "ext4", "/dev/sda6"),
       {"/", "/opt"}},
      {"a FUSE disk is a disk of its own, whatever its source says",
       Line("254:0", "/", "/", "ext4", "/dev/vda") +
           Line("0:55", "/", "/mnt/windows", "fuseblk", "/dev/vda"),
       {"/", "/mnt/windows"}},
      {"a single file mounted over another is no disk",
       Line("254:0", "/", "/", "ext4", "/dev/vda") +
           Line("8:1", "/containers/x/hosts", "/etc/hosts", "ext4", "/dev/sda1"),
       {"/"}},
  };
  for (const Case& c : cases) {
    // The case's text goes into any failure message, so a failure shows which table broke.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FixedDiskRoots(ParseMountInfo(c.table), isBlock, isFolder), c.roots);
  }
}

// The table has six lines. "garbage" yields no volume, so five are expected. Optional fields such
// as "shared:1" or "master:2 shared:3" come before the dash, and \040 in the root and in the mount
// point is read back as a space. subvolume comes from the subvol= super option and stays empty
// when that option is missing, as it is on the /dev/sdb1 line.
TEST(DiskRootsTest, TheMountTableIsReadAsTheKernelWritesIt) {
  // Escaped spaces, optional fields before the dash, a network mount.
  const QByteArray table =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
      "29 28 8:17 /My\\040Files /mnt/My\\040Disk rw master:2 shared:3 - ext4 /dev/sdb1 rw\n"
      "30 28 0:40 / /mnt/nas rw - nfs4 server:/export rw,vers=4.2\n"
      "31 28 8:2 /@home /home rw - btrfs /dev/sda2 rw,ssd,subvol=/@home\n"
      "garbage\n";
  const QList<MountedVolume> volumes = ParseMountInfo(table);
  ASSERT_EQ(volumes.size(), 5);
  EXPECT_EQ(volumes[1].mountPoint, QStringLiteral("/"));
  EXPECT_EQ(volumes[1].device, QByteArray("/dev/vda"));
  EXPECT_EQ(volumes[1].fileSystemType, QByteArray("ext4"));
  EXPECT_EQ(volumes[1].deviceNumber, QByteArray("254:0"));
  EXPECT_EQ(volumes[2].mountPoint, QStringLiteral("/mnt/My Disk"));
  EXPECT_EQ(volumes[2].root, QByteArray("/My Files"));
  EXPECT_EQ(volumes[3].device, QByteArray("server:/export"));
  EXPECT_EQ(volumes[4].subvolume, QByteArray("/@home"));
  EXPECT_TRUE(volumes[2].subvolume.isEmpty());

  // This machine's table holds its root file system.
  bool hasRoot = false;
  // This reads the running machine's real table and asks only that some entry is mounted at "/",
  // since any Linux system has one.
  for (const MountedVolume& volume : telefilo::MountedVolumes())
    hasRoot = hasRoot || volume.mountPoint == QLatin1String("/");
  EXPECT_TRUE(hasRoot);
}

// A temporary folder and "/" both count as mounted folders. A regular file or a path that does not
// exist does not count.
TEST(DiskRootsTest, AMountPointIsAFolderUnlessAFileIsMountedThere) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  const QString file = scratch.filePath(QStringLiteral("hosts"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  }
  EXPECT_TRUE(telefilo::IsMountedFolder(scratch.path()));
  EXPECT_TRUE(telefilo::IsMountedFolder(QStringLiteral("/")));
  EXPECT_FALSE(telefilo::IsMountedFolder(file));
  EXPECT_FALSE(telefilo::IsMountedFolder(scratch.filePath(QStringLiteral("missing"))));
}

}  // namespace
