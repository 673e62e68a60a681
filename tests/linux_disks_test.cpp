/*
 * Checks how whole disks are chosen, ordered and numbered, and how mount points are read from
 * mountinfo text. Most tests pass fixed names or text to the functions, so their results do not
 * depend on the machine. Two look at the real disks and mounts, and so compare only against what
 * the system lists or check the form of the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/linux/linux_disks.h"
#include "device/linux/linux_mounts.h"

namespace platix {
namespace {

// Every pair is compared in both directions, and each name with itself, which must give false as a
// strict ordering for sorting requires. Digits compare by value (nvme1n1 before nvme10n1) and
// shorter letter suffixes come first (sdz before sdaa).
TEST(LinuxDisks, NamesSortInNaturalOrder) {
    const std::vector<std::string> ordered = {"mmcblk0", "mmcblk1", "mmcblk10", "nvme0n1", "nvme0n2", "nvme1n1",
                                              "nvme10n1", "sda", "sdb", "sdz", "sdaa", "sdab", "sdba", "vda", "vdb"};
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            EXPECT_EQ(DiskNameLess(ordered[i], ordered[j]), i < j) << ordered[i] << " vs " << ordered[j];
        }
    }
}

// The flag decides only for loop devices here: loop0 without it is dropped and loop1 with it
// stays, while sda stays without it. The result is sorted whatever the input order.
TEST(LinuxDisks, RamDisksAndUnattachedLoopsAreLeftOut) {
    const std::vector<std::string> disks = SelectWholeDisks({
        {"sdaa", false}, {"ram0", false}, {"loop0", false}, {"zram0", false}, {"loop1", true},
        {"sdb", false},  {"nvme0n1", false}, {"ram15", false}, {"sda", false}, {"loop10", true},
    });
    EXPECT_EQ(disks, (std::vector<std::string>{"loop1", "loop10", "nvme0n1", "sda", "sdb", "sdaa"}));
}

TEST(LinuxDisks, NumbersStayWithTheirDisksForTheWholeRun) {
    std::vector<std::string> numbered;
    UpdateDiskNumbering(numbered, {"sda", "sdc"});
    EXPECT_EQ(numbered, (std::vector<std::string>{"sda", "sdc"}));
    // sdb appears and sda goes: nobody's number moves, the newcomer comes last.
    UpdateDiskNumbering(numbered, {"sdb", "sdc"});
    EXPECT_EQ(numbered, (std::vector<std::string>{"sda", "sdc", "sdb"}));
    // The returning sda gets its old number 0 back, because its place was kept while it was gone.
    UpdateDiskNumbering(numbered, {"sda", "sdb", "sdc", "sdd"});
    EXPECT_EQ(numbered, (std::vector<std::string>{"sda", "sdc", "sdb", "sdd"}));
}

TEST(LinuxDisks, ADiskNumberPastTheEndNamesNoDevice) {
    const std::vector<std::string> disks = ListWholeDisks();
    DiskNumbering numbering;
    for (std::uint32_t n = 0; n < disks.size(); ++n) EXPECT_EQ(numbering.NodePath(n), "/dev/" + disks[n]);
    // The number past the end still gives a path. Dropping the five characters of "/dev/" leaves a
    // name that must match no listed disk.
    const std::string beyond = numbering.NodePath(static_cast<std::uint32_t>(disks.size()));
    EXPECT_EQ(std::find(disks.begin(), disks.end(), beyond.substr(5)), disks.end());
}

TEST(LinuxMounts, BlockDeviceMountPointsInFileOrder) {
    const char* sample =
        "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
        "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        "23 27 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw\n"
        "40 27 8:17 / /media/usb\\040stick rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw\n"
        "41 27 8:18 /sub /srv/back\\134slash rw - ext4 /dev/sdb2 rw\n"
        "42 27 0:50 / /mnt/net rw - nfs server:/export rw\n"
        "43 27 253:0 / /home rw - xfs /dev/mapper/vg-home rw\n"
        "bad line\n"
        "44 27 8:2 / /boot/efi rw - vfat /dev/sda2 rw";  // no final newline
    EXPECT_EQ(ParseMountRoots(sample),
              (std::vector<std::string>{"/", "/media/usb stick", "/srv/back\\slash", "/home", "/boot/efi"}));
    // The limit counts accepted roots, not lines: the skipped /proc and /dev lines do not use it
    // up.
    EXPECT_EQ(ParseMountRoots(sample, 2), (std::vector<std::string>{"/", "/media/usb stick"}));
}

TEST(LinuxMounts, AtMost128Roots) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "1 1 8:1 / /m" + std::to_string(i) + " rw - ext4 /dev/sda1 rw\n";
    const std::vector<std::string> roots = ParseMountRoots(text);
    ASSERT_EQ(roots.size(), 128u);
    EXPECT_EQ(roots.back(), "/m127");
}

TEST(LinuxMounts, EscapesDecodeOnlyAsThreeOctalDigits) {
    // The three digits are octal: 040 is 32, a space, 011 a tab and 012 a newline. Anything
    // shorter or not octal stays as written, a final lone backslash included.
    EXPECT_EQ(DecodeMountField("a\\040b\\011c\\012d"), "a b\tc\nd");
    EXPECT_EQ(DecodeMountField("odd\\04"), "odd\\04");
    EXPECT_EQ(DecodeMountField("\\x41\\"), "\\x41\\");
}

TEST(LinuxMounts, ReadsTheMountsOfThisProcess) {
    const std::vector<std::string> roots = MountedVolumeRoots();
    // Containers may mount their root from something other than a block device.
    if (roots.empty()) GTEST_SKIP() << "no block-device mounts visible";
    for (const std::string& root : roots) EXPECT_EQ(root.front(), '/');
}

}  // namespace
}  // namespace platix
