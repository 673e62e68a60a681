// Reading mountinfo and mounting a file system again as it was.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/sysmacros.h>

#include "device/linux/linux_volumes.h"

namespace platix {
namespace {

// Runs one fixed mountinfo text through the parser and two of its rows on into mount requests, so
// nothing here needs root or a real mount. The last test checks by text alone which paths count as
// volume paths, and looks up a device node for a mount point that does not exist.
const char* const kMountInfo =
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "45 27 259:1 / /media/my\\040stick rw,nosuid,nodev,relatime shared:12 - vfat /dev/sdb1 "
    "rw,fmask=0022,dmask=0022,codepage=437,utf8,errors=remount-ro\n"
    "46 27 0:45 /home /srv/home ro,noatime - btrfs /dev/sda2 ro,ssd,space_cache=v2,subvolid=5,subvol=/\n"
    "broken line\n";

TEST(ParseMountInfo, ReadsEveryField) {
    const std::vector<MountEntry> entries = ParseMountInfo(kMountInfo);
    // Five lines go in and four entries come out: the malformed one is dropped without losing the
    // others.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].MountPoint, "/");
    EXPECT_EQ(entries[0].Device, makedev(254, 0));
    // The kernel writes a space in a path as octal 040, which the parser has to turn back.
    EXPECT_EQ(entries[2].MountPoint, "/media/my stick");
    EXPECT_EQ(entries[2].FsType, "vfat");
    EXPECT_EQ(entries[2].Source, "/dev/sdb1");
    // The optional field shared:12 stands between these options and the dash and must not leak
    // into them.
    EXPECT_EQ(entries[2].MountOptions, "rw,nosuid,nodev,relatime");
    EXPECT_EQ(entries[3].Root, "/home");
    EXPECT_EQ(entries[3].SuperOptions, "ro,ssd,space_cache=v2,subvolid=5,subvol=/");
}

TEST(MountRequestFor, FlagsFromTheOptionsAndTheRestAsData) {
    const std::vector<MountEntry> entries = ParseMountInfo(kMountInfo);
    const MountRequest stick = MountRequestFor(entries[2]);
    EXPECT_EQ(stick.Flags, static_cast<unsigned long>(MS_NOSUID | MS_NODEV | MS_RELATIME));
    // The leading rw is gone from the data, and the other options keep their order.
    EXPECT_EQ(stick.Data, "fmask=0022,dmask=0022,codepage=437,utf8,errors=remount-ro");
    const MountRequest home = MountRequestFor(entries[3]);
    // Both option lists of this row say ro; it becomes one flag and leaves the data.
    EXPECT_EQ(home.Flags, static_cast<unsigned long>(MS_RDONLY | MS_NOATIME));
    EXPECT_EQ(home.Data, "ssd,space_cache=v2,subvolid=5,subvol=/");
}

TEST(IsVolumePath, OnlyThePrefixedForm) {
    EXPECT_TRUE(IsVolumePath("\\\\.\\/"));
    EXPECT_TRUE(IsVolumePath("\\\\.\\/media/my stick"));
    EXPECT_FALSE(IsVolumePath("\\\\.\\"));
    EXPECT_FALSE(IsVolumePath("/dev/sda"));
    EXPECT_EQ(VolumeDeviceNode("\\\\.\\/platix/no/such/mount"), "");
}

}  // namespace
}  // namespace platix
