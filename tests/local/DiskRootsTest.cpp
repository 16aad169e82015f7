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
  };
  const auto isBlock = [](const QByteArray& device) { return device != "/dev/sdz9"; };
  for (const char* folder : {"home", "data", "var", "srv", "gone"}) {
    ASSERT_TRUE(QDir(f).mkpath(QString::fromLatin1(folder)));
  }
  const QStringList expected = {f, f + "/data", f + "/home", f + "/srv", f + "/var"};
  EXPECT_EQ(FixedDiskRoots(volumes, isBlock), expected);
}

}  // namespace
