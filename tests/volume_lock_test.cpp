/*
 * Checks how the volumes lying on a disk are found, locked, dismounted and given back, with a
 * scripted backend in place of real drives. Each volume root is asked for its device number
 * through a handle without data access; disk volumes whose number matches are then opened again
 * for the lock. Handles that pass lock and dismount gather in a LockedVolumes, which several calls
 * may share, and stay open until released, replaced or destroyed. The tests judge by the backend's
 * recorded calls, its open handles and the log lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/volume_lock.h"
#include "support/storage_buffers.h"
#include "support/test_app.h"

namespace platix {
namespace {

using testing::AddVolumeOn;
using testing::Call;
using testing::ControlAnswer;
using testing::Op;
using testing::TestApp;

using Lines = std::vector<std::string>;

// Disk 0 carries C: and E:, disk 1 carries D:, and F: is a CD-ROM that also
// reports number 0.
struct TwoDisks : TestApp {
    // F: has device type 2 where the others default to 7, so it matches disk 0 by number alone.
    TwoDisks() {
        backend.logicalDrives = {"C:\\", "D:\\", "E:\\", "F:\\"};
        AddVolumeOn(backend, "C:", 0, 1);
        AddVolumeOn(backend, "D:", 1, 1);
        AddVolumeOn(backend, "E:", 0, 2);
        AddVolumeOn(backend, "F:", 0, 0, 2);
    }
    std::vector<std::string> LockedPaths() const {
        std::vector<std::string> paths;
        for (Handle h : locked.Handles()) paths.push_back(backend.PathOf(h));
        return paths;
    }
    // Control codes sent to one path in call order, whichever handle they used, so the number
    // query and the later lock steps appear in one list.
    std::vector<std::uint32_t> ControlsOn(const std::string& path) const {
        std::vector<std::uint32_t> codes;
        for (const Call& c : backend.CallsOn(path))
            if (c.op == Op::Control) codes.push_back(static_cast<std::uint32_t>(c.a));
        return codes;
    }
    // As a member of the derived struct it is destroyed before the TestApp base, so handles still
    // held when a test ends early are closed while the backend is alive.
    LockedVolumes locked;
};

// An empty root ends the list, so Z: after it is not reported. The limit counts entries, not
// distinct roots: 200 equal ones give 128.
TEST(ListVolumeRoots, DropsTheTrailingBackslashAndStopsAt128) {
    TestApp t;
    t.backend.logicalDrives = {"C:\\", "/", "/media/usb stick", "", "Z:\\"};
    EXPECT_EQ(ListVolumeRoots(), (Lines{"C:", "/", "/media/usb stick"}));
    t.backend.logicalDrives.assign(200, "/mnt");
    EXPECT_EQ(ListVolumeRoots().size(), 128u);
}

TEST(QueryVolumeDeviceNumber, OpensWithoutDataAccessAndAlwaysCloses) {
    TwoDisks t;
    const VolumeDeviceNumber e = QueryVolumeDeviceNumber("E:");
    EXPECT_TRUE(e.Found);
    EXPECT_EQ(e.DeviceType, 7u);
    EXPECT_EQ(e.DeviceNumber, 0u);
    EXPECT_EQ(e.PartitionNumber, 2u);
    const Call open = t.backend.CallsOf(Op::Open).front();
    EXPECT_EQ(open.path, "\\\\.\\E:");
    EXPECT_EQ(open.a, 0);
    EXPECT_EQ(open.b, kShareRead | kShareWrite);

    // D: opens but refuses the query, Q: cannot be opened at all; both come back as not found, and
    // neither may leave a handle behind.
    t.backend.Object("\\\\.\\D:").Answer(kIoctlStorageGetDeviceNumber, ControlAnswer{false, {}, kErrorInvalidFunction});
    EXPECT_FALSE(QueryVolumeDeviceNumber("D:").Found);
    EXPECT_FALSE(QueryVolumeDeviceNumber("Q:").Found);
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
}

TEST(DiskVolumeLetters, ListsTheDiskVolumesOnly) {
    TwoDisks t;
    EXPECT_EQ(DiskVolumeLetters(t.app, 0), "C: E:");
    EXPECT_EQ(DiskVolumeLetters(t.app, 1), "D:");
    EXPECT_EQ(DiskVolumeLetters(t.app, 2), "");
    t.backend.logicalDrives.clear();
    EXPECT_EQ(DiskVolumeLetters(t.app, 0), "");
    EXPECT_TRUE(t.lines.empty());
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
}

TEST(DiskVolumeLetters, DebugLinesForTheSearchAndEveryQuery) {
    TwoDisks t;
    t.app.DebugMode = true;
    t.backend.logicalDrives = {"C:\\", "Q:\\"};  // Q: cannot be opened
    EXPECT_EQ(DiskVolumeLetters(t.app, 0), "C:");
    // One pair of lines for the search, then one for each root. The pair for Q: ends in the same
    // closing line although its open fails, so that line does not mean the query succeeded.
    EXPECT_EQ(t.Texts(), (Lines{"正在查找分区...", "完成.", "正在获取设备数据...", "完成.", "正在获取设备数据...", "完成."}));
}

TEST(LockDiskVolumes, LocksDismountsAndKeepsEveryVolumeOfTheDisk) {
    TwoDisks t;
    EXPECT_TRUE(LockDiskVolumes(t.app, 0, t.locked));
    EXPECT_EQ(t.LockedPaths(), (Lines{"\\\\.\\C:", "\\\\.\\E:"}));
    EXPECT_TRUE(t.lines.empty());
    const std::vector<std::uint32_t> lockSequence = {kIoctlStorageGetDeviceNumber, kFsctlLockVolume,
                                                     kFsctlDismountVolume, kFsctlAllowExtendedDasdIo};
    EXPECT_EQ(t.ControlsOn("\\\\.\\C:"), lockSequence);
    EXPECT_EQ(t.ControlsOn("\\\\.\\E:"), lockSequence);
    // The CD-ROM reports disk 0 too but is no disk volume; D: lies on another disk.
    EXPECT_EQ(t.ControlsOn("\\\\.\\F:"), (std::vector<std::uint32_t>{kIoctlStorageGetDeviceNumber}));
    EXPECT_EQ(t.ControlsOn("\\\\.\\D:"), (std::vector<std::uint32_t>{kIoctlStorageGetDeviceNumber}));
    // Opens with access 0 are the number queries; the others are the lock opens, which ask for
    // read access only.
    for (const Call& open : t.backend.CallsOf(Op::Open))
        if (open.a != 0) {
            EXPECT_EQ(open.a, kGenericRead) << open.path;
        }

    EXPECT_TRUE(LockDiskVolumes(t.app, 1, t.locked));  // the other disk of the same copy
    EXPECT_EQ(t.LockedPaths(), (Lines{"\\\\.\\C:", "\\\\.\\E:", "\\\\.\\D:"}));
    EXPECT_EQ(t.backend.OpenHandles(), 3u);
    ReleaseVolumeLocks(t.locked);
    EXPECT_TRUE(t.locked.Handles().empty());
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
}

// True means that nothing failed, not that something was locked.
TEST(LockDiskVolumes, NothingToLock) {
    TwoDisks t;
    EXPECT_TRUE(LockDiskVolumes(t.app, 5, t.locked));
    t.backend.logicalDrives.clear();
    EXPECT_TRUE(LockDiskVolumes(t.app, 0, t.locked));
    EXPECT_TRUE(t.locked.Handles().empty());
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
    EXPECT_TRUE(t.lines.empty());
}

// C: comes before E: in the drive list, so it is already held when E: fails. After a false result
// the caller still has to release what was locked.
TEST(LockDiskVolumes, AFailureKeepsTheVolumesLockedBeforeIt) {
    for (std::uint32_t failing : {kFsctlLockVolume, kFsctlDismountVolume}) {
        TwoDisks t;
        t.backend.Object("\\\\.\\E:").Answer(failing, ControlAnswer{false, {}, kErrorAccessDenied});
        EXPECT_FALSE(LockDiskVolumes(t.app, 0, t.locked));
        EXPECT_EQ(t.LockedPaths(), (Lines{"\\\\.\\C:"}));
        EXPECT_EQ(t.backend.OpenHandles(), 1u);  // the failed handle is closed at once
        EXPECT_TRUE(t.lines.empty());            // no message of its own
        ReleaseVolumeLocks(t.locked);
        EXPECT_EQ(t.backend.OpenHandles(), 0u);
    }
}

// C: stays in the set although its last step is refused; only a failed open, lock or dismount
// makes the call fail.
TEST(LockDiskVolumes, ExtendedIoFailureIsIgnored) {
    TwoDisks t;
    t.backend.Object("\\\\.\\C:").Answer(kFsctlAllowExtendedDasdIo, ControlAnswer{false, {}, kErrorInvalidFunction});
    EXPECT_TRUE(LockDiskVolumes(t.app, 0, t.locked));
    EXPECT_EQ(t.locked.Count(), 2u);
    ReleaseVolumeLocks(t.locked);
}

TEST(LockDiskVolumes, UnopenableVolumeSaysInvalidHandleEvenWithoutDebug) {
    for (bool debug : {false, true}) {
        TwoDisks t;
        t.app.DebugMode = debug;
        // E: answers its number query but refuses the lock open.
        int opensOfE = 0;
        // The refusal is armed during the first open of E:, the number query, so it meets the
        // second one. Armed earlier, it would fail the query too, and E: would not be recognised
        // as a volume of disk 0.
        t.backend.onCall = [&](const Call& c) {
            if (c.op == Op::Open && c.path == "\\\\.\\E:" && ++opensOfE == 1)
                t.backend.FailOpen("\\\\.\\E:", kErrorAccessDenied);
        };
        EXPECT_FALSE(LockDiskVolumes(t.app, 0, t.locked));
        EXPECT_EQ(t.LockedPaths(), (Lines{"\\\\.\\C:"}));
        ASSERT_FALSE(t.lines.empty());
        EXPECT_EQ(t.lines.back(), "无效的句柄");  // no timestamp
        if (!debug) {
            EXPECT_EQ(t.lines.size(), 1u);
        }
        ReleaseVolumeLocks(t.locked);
    }
}

TEST(LockDiskVolumes, DebugLinesDescribeEveryVolumeAndStep) {
    TwoDisks t;
    t.app.DebugMode = true;
    // D: is on disk 1, so it is logged as found but gets no lock lines.
    t.backend.logicalDrives = {"D:\\", "C:\\"};
    EXPECT_TRUE(LockDiskVolumes(t.app, 0, t.locked));
    EXPECT_EQ(t.Texts(), (Lines{
                             "正在查找分区...",
                             "完成.",
                             "正在获取设备数据...",
                             "完成.",
                             "找到分区D:      设备类型: 7   设备编号: 1   分区: 1",
                             "正在获取设备数据...",
                             "完成.",
                             "找到分区C:      设备类型: 7   设备编号: 0   分区: 1",
                             "Locking \\\\.\\C:",
                             "得到句柄!",
                             "正在锁定卷...",
                             "完成.",
                             "正在卸载卷...",
                             "完成.",
                             "正在扩展 I/O...",
                             "完成.",
                         }));
    // Texts() passes a line without the prefix through unchanged, so the comparison above would
    // not notice a missing timestamp.
    for (const std::string& line : t.lines) EXPECT_EQ(line.rfind(t.backend.timestamp + "   ", 0), 0u) << line;
    ReleaseVolumeLocks(t.locked);
}

TEST(LockedVolumes, GivesTheVolumesBackWhenDestroyedAndMovesWithTheirHandles) {
    TwoDisks t;
    std::vector<std::string> closed;
    t.backend.onCall = [&](const Call& c) {
        if (c.op == Op::Close) closed.push_back(c.path);
    };
    {
        LockedVolumes first;
        ASSERT_TRUE(LockDiskVolumes(t.app, 0, first));
        LockedVolumes second = std::move(first);
        EXPECT_EQ(first.Count(), 0u);
        EXPECT_EQ(second.Count(), 2u);
        LockedVolumes third;
        ASSERT_TRUE(LockDiskVolumes(t.app, 1, third));
        third = std::move(second);  // gives back D: at once
        EXPECT_EQ(third.Count(), 2u);
        EXPECT_EQ(t.backend.OpenHandles(), 2u);
        // Drops the closes of the number queries and of D:, so that only those at the end of the
        // block are compared. There `third` holds C: and E:, while `second` and `first` are empty
        // and close nothing.
        closed.clear();
    }
    // First to last, as they were locked.
    EXPECT_EQ(closed, (Lines{"\\\\.\\C:", "\\\\.\\E:"}));
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
}

}  // namespace
}  // namespace platix
