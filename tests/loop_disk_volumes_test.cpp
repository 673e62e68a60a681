// The disk scan and the volume locks on a real loop device with a mounted file
// system (root only). Everything the test sets up is taken down again, also when
// it fails: the mount, the partitions and the loop device it attached itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "shell/app_scan.h"
#include "catalogue/entry_display.h"
#include "device/device_io.h"
#include "device/linux/linux_mounts.h"
#include "device/linux/linux_volumes.h"
#include "device/volume_lock.h"
#include "support/loop_device.h"
#include "support/loop_mount.h"
#include "support/temp_dir.h"

namespace platix {
namespace {

using testing::HaveTool;
using testing::LoopDevice;
using testing::MountAt;
using testing::MountGuard;
using testing::PartitionsAdded;
using testing::RunQuietly;
using testing::TempDir;

constexpr std::int64_t kImageBytes = 64 * 1024 * 1024;

// Why these tests cannot run here (not root, a tool missing), or an empty text.
std::string MissingForLoopTests(std::initializer_list<const char*> tools) {
    if (geteuid() != 0) return "loop devices and mounts need root";
    for (const char* tool : tools)
        if (!HaveTool(tool)) return std::string(tool) + " is not installed";
    return {};
}

// A sparse file of `bytes` in the test's folder.
std::string MakeImageFile(const TempDir& dir, const std::string& name, std::int64_t bytes) {
    const std::string image = dir.File(name);
    std::ofstream(image).close();
    std::filesystem::resize_file(image, static_cast<std::uintmax_t>(bytes));
    return image;
}

// A new folder to mount on, by the name the kernel shows for it.
std::string MountFolder(const TempDir& dir, const std::string& name) {
    std::filesystem::create_directory(dir.File(name));
    return std::filesystem::canonical(dir.File(name)).string();
}

// The row of the disk at `path` in the source table after a scan; 0 when not listed.
std::int64_t ListedIndex(const AppState& app, const std::string& path) {
    const DriveCatalogue& c = app.Catalogue;
    for (std::int64_t i = 1; i < c.SourceTableCount; ++i)
        if (c.SourceTable[i].DevicePath == path) return i;
    return 0;
}

TEST(LoopDiskVolumes, ScanLockAndReleaseAMountedPartition) {
    if (const std::string why = MissingForLoopTests({"losetup", "sfdisk", "partx", "mkfs.ext4"}); !why.empty()) GTEST_SKIP() << why;

    TempDir dir;
    const std::string image = MakeImageFile(dir, "platix-loop.img", kImageBytes);
    ASSERT_TRUE(RunQuietly("printf 'label: dos\\n,32M,L\\n,,L\\n' | sfdisk -q '" + image + "'"));

    LoopDevice loop(image, 0, true);
    if (!loop.Attached()) GTEST_SKIP() << "no loop device could be attached";
    PartitionsAdded partitions(loop.Path());
    ASSERT_TRUE(partitions.Added());
    const std::string partition = loop.Path() + "p1";
    ASSERT_TRUE(RunQuietly("mkfs.ext4 -q -F " + partition));
    const std::string mountPoint = MountFolder(dir, "mnt");
    MountGuard mount(partition, mountPoint);
    ASSERT_TRUE(mount.Mounted());
    const std::string kept = mountPoint + "/kept.txt";
    std::ofstream(kept) << "written before the lock";

    AppState app;
    std::vector<std::string> lines;
    app.LogSink = [&](const std::string& line) { lines.push_back(line); };
    app.FatalHandler = [](const std::string& text, const std::string&) { throw std::runtime_error(text); };
    LockedVolumes locked;  // gives back what the test still holds when it ends early

    // The scan lists the loop disk with its mount point.
    ScanSourceTable(app);
    const DriveCatalogue& c = app.Catalogue;
    const std::int64_t index = ListedIndex(app, loop.Path());
    if (index == 0 && c.SourceTableCount == kDriveTableCapacity) GTEST_SKIP() << "more than 15 disks attached";
    ASSERT_NE(index, 0) << loop.Path() << " not listed";
    const TDeviceTable& disk = c.SourceTable[index];
    EXPECT_EQ(disk.IdentifyData.LBA, kImageBytes / 512);
    EXPECT_EQ(disk.IdentifyData.SectorSize, 512);
    const auto row = DriveListRow(disk);
    EXPECT_EQ(row[0], "FB 虚拟");
    EXPECT_EQ(row[1], "platix-loop.img (" + mountPoint + ")");
    EXPECT_EQ(row[4], "131,072");
    EXPECT_EQ(row[5], "67.1 MB");
    const std::uint32_t number = disk.DeviceNumber;

    // Locking unmounts the file system and holds its partition exclusively.
    ASSERT_EQ(PhysicalDrivePath(number), loop.Path()) << "disk numbers changed under the test";
    ASSERT_TRUE(LockDiskVolumes(app, number, locked));
    EXPECT_EQ(locked.Count(), 1u);
    EXPECT_EQ(MountAt(mountPoint), "");
    const int exclusive = ::open(partition.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    const int openError = errno;
    if (exclusive >= 0) ::close(exclusive);
    EXPECT_LT(exclusive, 0);
    EXPECT_EQ(openError, EBUSY);

    // Releasing mounts it again where it was.
    ReleaseVolumeLocks(locked);
    EXPECT_TRUE(locked.Handles().empty());
    ASSERT_NE(MountAt(mountPoint), "");
    std::string text;
    std::getline(std::ifstream(kept), text);
    EXPECT_EQ(text, "written before the lock");

    // A file open inside the mount makes the lock fail, and nothing is unmounted.
    {
        std::ifstream held(kept);
        ASSERT_TRUE(held.is_open());
        const std::string before = MountAt(mountPoint);
        ASSERT_EQ(PhysicalDrivePath(number), loop.Path()) << "disk numbers changed under the test";
        EXPECT_FALSE(LockDiskVolumes(app, number, locked));
        EXPECT_EQ(MountAt(mountPoint), before);
        ReleaseVolumeLocks(locked);
        EXPECT_EQ(MountAt(mountPoint), before);
    }

    // After a copy onto the disk the partition table is read again; while the
    // partition is locked that has to wait until the last lock handle closes.
    ASSERT_EQ(PhysicalDrivePath(number), loop.Path()) << "disk numbers changed under the test";
    ASSERT_TRUE(LockDiskVolumes(app, number, locked));
    const Handle target = OpenDevice(loop.Path(), kGenericRead | kGenericWrite, kShareNone, kOpenExisting, kNoFlags);
    ASSERT_NE(target, kInvalidHandle);
    std::uint32_t returned = 0;
    ControlDevice(target, kIoctlDiskUpdateProperties, nullptr, 0, nullptr, 0, returned);
    EXPECT_TRUE(std::filesystem::exists(partition));
    ReleaseVolumeLocks(locked);
    CloseDevice(target);
    // The re-read ran once the lock was gone. This kernel knows partitions of loop
    // devices only when told (partx), so the re-read drops them and the file system
    // cannot come back; where the kernel reads partition tables itself, it does.
    if (std::filesystem::exists(partition))
        EXPECT_NE(MountAt(mountPoint), "");
    else
        EXPECT_EQ(MountAt(mountPoint), "");
    EXPECT_TRUE(lines.empty());
}

// The disk read through a handle opened while the file system was mounted: after the
// lock it shows what the file system wrote, not pages cached from an earlier read.
TEST(LoopDiskVolumes, ReadsAfterTheLockSeeWhatTheFileSystemWrote) {
    if (const std::string why = MissingForLoopTests({"losetup", "sfdisk", "partx", "mkfs.ext4"}); !why.empty()) GTEST_SKIP() << why;

    TempDir dir;
    const std::string image = MakeImageFile(dir, "platix-cache.img", 32 * 1024 * 1024);
    ASSERT_TRUE(RunQuietly("printf 'label: dos\n,,L\n' | sfdisk -q '" + image + "'"));
    LoopDevice loop(image);
    if (!loop.Attached()) GTEST_SKIP() << "no loop device could be attached";
    PartitionsAdded partitions(loop.Path());
    ASSERT_TRUE(partitions.Added());
    const std::string partition = loop.Path() + "p1";
    ASSERT_TRUE(RunQuietly("mkfs.ext4 -q -F " + partition));
    const std::string mountPoint = MountFolder(dir, "mnt");
    MountGuard mount(partition, mountPoint);
    if (!mount.Mounted()) GTEST_SKIP() << "file systems cannot be mounted here";

    AppState app;
    app.LogSink = [](const std::string&) {};
    LockedVolumes locked;  // gives back what the test still holds when it ends early
    ScanSourceTable(app);
    const DriveCatalogue& c = app.Catalogue;
    const std::int64_t index = ListedIndex(app, loop.Path());
    if (index == 0) GTEST_SKIP() << loop.Path() << " not listed";
    const std::uint32_t number = c.SourceTable[index].DeviceNumber;

    const Handle source = OpenDevice(loop.Path(), kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    ASSERT_NE(source, kInvalidHandle);
    std::vector<char> disk(32 * 1024 * 1024);
    auto readDisk = [&] {
        return SeekTo(source, 0) == 0 && ReadDevice(source, disk.data(), std::ssize(disk)) == std::ssize(disk);
    };
    ASSERT_TRUE(readDisk());  // the whole disk's pages are cached now

    std::string marker;
    for (int i = 0; marker.size() < 4096; ++i) marker += "platix cache marker " + std::to_string(i) + "\n";
    marker.resize(4096);
    std::ofstream(mountPoint + "/marker.txt", std::ios::binary) << marker;

    ASSERT_EQ(PhysicalDrivePath(number), loop.Path()) << "disk numbers changed under the test";
    ASSERT_TRUE(LockDiskVolumes(app, number, locked));
    ASSERT_TRUE(readDisk());
    EXPECT_NE(std::search(disk.begin(), disk.end(), marker.begin(), marker.end()), disk.end());
    ReleaseVolumeLocks(locked);
    CloseDevice(source);
}

// A file system mounted only past the end of the volume list is never unmounted by
// the locks, so its disk does not open for writing.
TEST(LoopDiskVolumes, ADiskMountedPastTheVolumeListDoesNotOpenForWriting) {
    if (const std::string why = MissingForLoopTests({"losetup", "mkfs.ext4"}); !why.empty()) GTEST_SKIP() << why;

    TempDir dir;
    const std::string imageA = MakeImageFile(dir, "a.img", 8 * 1024 * 1024);
    const std::string imageB = MakeImageFile(dir, "b.img", 8 * 1024 * 1024);
    for (const std::string& image : {imageA, imageB}) ASSERT_TRUE(RunQuietly("mkfs.ext4 -q -F " + image));
    LoopDevice a(imageA), b(imageB);
    if (!a.Attached() || !b.Attached()) GTEST_SKIP() << "no loop device could be attached";

    // Takes down every mount the test made, innermost last made first.
    struct Mounts {
        std::vector<std::string> points;
        ~Mounts() {
            for (auto it = points.rbegin(); it != points.rend(); ++it)
                if (::umount2(it->c_str(), 0) != 0) ::umount2(it->c_str(), MNT_DETACH);
        }
    } mounts;
    auto mountAt = [&](const std::string& source, const std::string& name, unsigned long flags) {
        const std::string point = dir.File(name);
        std::filesystem::create_directory(point);
        if (::mount(source.c_str(), point.c_str(), "ext4", flags, nullptr) != 0) return std::string();
        mounts.points.push_back(point);
        return point;
    };
    const std::string first = mountAt(a.Path(), "a", 0);
    if (first.empty()) GTEST_SKIP() << "file systems cannot be mounted here";
    auto deviceMounts = [] {
        std::size_t n = 0;
        for (const MountEntry& entry : ReadMountInfo()) n += entry.Source.rfind("/dev/", 0) == 0 ? 1 : 0;
        return n;
    };
    for (int i = 0; deviceMounts() < kMaxVolumeRoots; ++i)
        ASSERT_FALSE(mountAt(first, "bind" + std::to_string(i), MS_BIND).empty());
    ASSERT_FALSE(mountAt(b.Path(), "b", 0).empty());

    const Handle h = OpenDevice(b.Path(), kGenericRead | kGenericWrite, kShareNone, kOpenExisting, kNoFlags);
    EXPECT_EQ(h, kInvalidHandle);
    EXPECT_EQ(LastError(), kErrorSharingViolation);
    if (h != kInvalidHandle) CloseDevice(h);
}

// A read-only bind of a file system mounted read-write comes back as it was.
TEST(LoopDiskVolumes, ReleaseBringsBackAReadOnlyBindOfAWritableMount) {
    if (const std::string why = MissingForLoopTests({"losetup", "mkfs.ext4"}); !why.empty()) GTEST_SKIP() << why;

    TempDir dir;
    const std::string image = MakeImageFile(dir, "bind.img", 8 * 1024 * 1024);
    ASSERT_TRUE(RunQuietly("mkfs.ext4 -q -F " + image));
    LoopDevice loop(image);
    if (!loop.Attached()) GTEST_SKIP() << "no loop device could be attached";
    const std::string writable = MountFolder(dir, "rw");
    const std::string readOnly = MountFolder(dir, "ro");
    MountGuard mount(loop.Path(), writable);
    if (!mount.Mounted()) GTEST_SKIP() << "file systems cannot be mounted here";
    struct Bind {
        std::string point;
        ~Bind() {
            while (!MountAt(point).empty() && ::umount2(point.c_str(), 0) == 0) {
            }
        }
    } bind{readOnly};
    ASSERT_EQ(::mount(writable.c_str(), readOnly.c_str(), nullptr, MS_BIND, nullptr), 0);
    ASSERT_EQ(::mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
    auto options = [](const std::string& point) {
        std::string found;
        for (const MountEntry& entry : ReadMountInfo())
            if (entry.MountPoint == point) found = entry.MountOptions.substr(0, 2);
        return found;
    };
    ASSERT_EQ(options(readOnly), "ro");

    AppState app;
    app.LogSink = [](const std::string&) {};
    LockedVolumes locked;  // gives back what the test still holds when it ends early
    ScanSourceTable(app);
    const DriveCatalogue& c = app.Catalogue;
    const std::int64_t index = ListedIndex(app, loop.Path());
    if (index == 0) GTEST_SKIP() << loop.Path() << " not listed";
    ASSERT_TRUE(LockDiskVolumes(app, c.SourceTable[index].DeviceNumber, locked));
    EXPECT_EQ(options(readOnly), "");
    ReleaseVolumeLocks(locked);
    EXPECT_EQ(options(writable), "rw");
    EXPECT_EQ(options(readOnly), "ro");
}

// Swap in use on a partition: no volume lock can give it back, so the disk does not
// open for writing; reading it, and writing once the swap is off, work as usual.
TEST(LoopDiskVolumes, ADiskWithActiveSwapDoesNotOpenForWriting) {
    if (const std::string why = MissingForLoopTests({"losetup", "sfdisk", "partx", "mkswap", "swapon", "swapoff"}); !why.empty()) GTEST_SKIP() << why;

    TempDir dir;
    const std::string image = MakeImageFile(dir, "platix-swap.img", 16 * 1024 * 1024);
    ASSERT_TRUE(RunQuietly("printf 'label: dos\n,,S\n' | sfdisk -q '" + image + "'"));
    LoopDevice loop(image);
    if (!loop.Attached()) GTEST_SKIP() << "no loop device could be attached";
    PartitionsAdded partitions(loop.Path());
    ASSERT_TRUE(partitions.Added());
    const std::string partition = loop.Path() + "p1";
    ASSERT_TRUE(RunQuietly("mkswap " + partition));
    if (!RunQuietly("swapon " + partition)) GTEST_SKIP() << "swap cannot be switched on here";
    struct SwapOff {
        std::string device;
        bool on = true;
        void Off() {
            if (on) on = !RunQuietly("swapoff " + device);
        }
        ~SwapOff() { Off(); }
    } swap{partition};

    auto open = [&](std::uint32_t access, std::uint32_t share) {
        const Handle h = OpenDevice(loop.Path(), access, share, kOpenExisting, kNoFlags);
        const std::uint32_t code = LastError();
        if (h != kInvalidHandle) CloseDevice(h);
        return h == kInvalidHandle ? code : kErrorSuccess;
    };
    EXPECT_EQ(open(kGenericRead | kGenericWrite, kShareNone), kErrorSharingViolation);
    EXPECT_EQ(open(kGenericRead, kShareRead), kErrorSuccess);
    swap.Off();
    ASSERT_FALSE(swap.on);
    EXPECT_EQ(open(kGenericRead | kGenericWrite, kShareNone), kErrorSuccess);
}

}  // namespace
}  // namespace platix
