// The disk roots: local disk file systems, one root each, in mount-point order.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "DiskRoots.h"
#include "QtPrinters.h"

namespace {

using telefilo::FixedDiskRoots;
using telefilo::MountedVolume;

TEST(DiskRootsTest, OnlyLocalDisksEachOnceInMountPointOrder) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  // Mount points must be folders; the temporary folder stands for them all
  // but the one that is a file.
  const QString f = scratch.path();
  const QString file = scratch.filePath(QStringLiteral("hosts"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  }
  const QList<MountedVolume> volumes = {
      {f + "/home", "/dev/sda3", "ext4", ""},
      {f, "/dev/sda2", "ext4", ""},
      {f + "/snap/core", "/dev/loop3", "squashfs", ""},
      {f + "/img", "/dev/sdb1", "squashfs", ""},
      {"/media/ann/STICK", "/dev/sdc1", "vfat", ""},
      {"/run/media/ann/CARD", "/dev/mmcblk0p1", "exfat", ""},
      {f + "/proc", "proc", "proc", ""},
      {f + "/tmp", "tmpfs", "tmpfs", ""},
      {f + "/nfs", "server:/export", "nfs", ""},
      {f + "/data", "/dev/mapper/vg-data", "xfs", ""},
      {f + "/data/bound", "/dev/mapper/vg-data", "xfs", ""},
      {file, "/dev/sda2", "ext4", ""},
      {f + "/var", "/dev/sda4", "btrfs", "/@var"},
      {f + "/srv", "/dev/sda4", "btrfs", "/@srv"},
      {f + "/gone", "/dev/sdz9", "ext4", ""},
      {f + "/home", "/dev/sdd1", "ext4", ""},
  };
  const auto isBlock = [](const QByteArray& device) { return device != "/dev/sdz9"; };
  for (const char* folder : {"home", "data", "var", "srv", "gone"}) {
    ASSERT_TRUE(QDir(f).mkpath(QString::fromLatin1(folder)));
  }
  const QStringList expected = {f, f + "/data", f + "/home", f + "/srv", f + "/var"};
  EXPECT_EQ(FixedDiskRoots(volumes, isBlock), expected);
}

TEST(DiskRootsTest, TheMountTableIsReadWithoutAskingTheFileSystems) {
  // The table as the kernel writes it: escaped spaces, optional fields
  // before the dash, a network mount whose server may be gone.
  const QByteArray table =
      "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
      "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw,discard\n"
      "29 28 8:17 / /mnt/My\\040Disk rw master:2 shared:3 - ext4 /dev/sdb1 rw\n"
      "30 28 0:40 / /mnt/nas rw - nfs4 server:/export rw,vers=4.2\n"
      "31 28 8:2 /@home /home rw - btrfs /dev/sda2 rw,ssd,subvol=/@home\n"
      "garbage\n";
  const QList<MountedVolume> volumes = telefilo::ParseMountInfo(table);
  ASSERT_EQ(volumes.size(), 5);
  EXPECT_EQ(volumes[1].rootPath, QStringLiteral("/"));
  EXPECT_EQ(volumes[1].device, QByteArray("/dev/vda"));
  EXPECT_EQ(volumes[1].fileSystemType, QByteArray("ext4"));
  EXPECT_EQ(volumes[2].rootPath, QStringLiteral("/mnt/My Disk"));
  EXPECT_EQ(volumes[3].device, QByteArray("server:/export"));
  EXPECT_EQ(volumes[4].subvolume, QByteArray("/@home"));
  EXPECT_TRUE(volumes[2].subvolume.isEmpty());

  // This machine's table holds its root file system.
  bool hasRoot = false;
  for (const MountedVolume& volume : telefilo::MountedVolumes())
    hasRoot = hasRoot || volume.rootPath == QLatin1String("/");
  EXPECT_TRUE(hasRoot);
}

}  // namespace
