// The copy job around the loop: opening source and target, the Start sequence with
// its confirmation, locks and clean-up, and closing during a copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "catalogue/entry_display.h"
#include "copy/copy_texts.h"
#include "device/error_text.h"
#include "job/job_texts.h"
#include "shell/app_copy.h"
#include "table/disk_table.h"
#include "support/scripted_front_end.h"
#include "support/storage_buffers.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

// Content that gives misplaced or missing data away. The | 1 makes each byte odd, so it is never
// zero like a gap, and never 0xAA, so a pattern disk cannot carry the MBR signature 0x55 0xAA. The
// i / 977 term keeps blocks from repeating: byte 0 is 1, while byte 65536, the first of the second
// 64 KiB, is 67.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 131 + i / 977) | 1);
    return bytes;
}

// Puts entries straight into the catalogue's tables and gives the in-memory backend the matching
// objects, with no device scan. A test picks one source and one target with the helpers, calls
// OpenCopyHandles, drops the opening log lines with NewLines where they do not matter, and then
// runs StartCopy against the scripted front end.
class CopyJobTest : public ::testing::Test {
protected:
    DriveCatalogue& Catalogue() { return t.app.Catalogue; }

    void SourceFile(const std::string& path, std::size_t size) {
        t.backend.AddFile(path, Pattern(size));
        TDeviceTable entry;
        entry.IsFile = true;
        entry.FilePath = path;
        entry.FileSize = static_cast<std::int64_t>(size);
        entry.IdentifyData.Model = "RAW disk.img";
        entry.IdentifyData.SectorSize = 512;
        // Rounds up, so a last partial sector counts: 100000 bytes give 196 sectors, although 195
        // would hold only 99840 bytes.
        entry.IdentifyData.LBA = (entry.FileSize + 511) / 512;
        entry.IdentifyData.BusType = 200;
        Catalogue().SourceTable[1] = entry;
        Catalogue().SourceSelection = 1;
    }
    // Disks use table index 2 and files index 1. The backend object and the catalogue entry must
    // agree on number and size, because the job finds the disk through the entry's DevicePath.
    void SourceDisk(std::uint32_t n, std::size_t size) {
        t.backend.AddDisk(n, static_cast<std::int64_t>(size)).data = Pattern(size);
        Catalogue().SourceTable[2] = DiskEntry(n, size);
        Catalogue().SourceSelection = 2;
    }
    // Only the catalogue learns of the path; no file is added to the backend. A test about a
    // target that already exists has to add it itself.
    void TargetFile(const std::string& path) {
        TDeviceTable entry = EmptyFileEntry();
        entry.FilePath = path;
        Catalogue().TargetTable[1] = entry;
        Catalogue().TargetSelection = 1;
    }
    // The disk gets a size but no content, so its data stays empty until something is written.
    // That is how a test can tell that a job never touched it.
    void TargetDisk(std::uint32_t n, std::size_t size) {
        t.backend.AddDisk(n, static_cast<std::int64_t>(size));
        Catalogue().TargetTable[2] = DiskEntry(n, size);
        Catalogue().TargetSelection = 2;
    }
    std::string SourceTitle() { return FormatDriveTitle(Catalogue().SourceTable, Catalogue().SourceSelection); }
    std::string TargetTitle() { return FormatDriveTitle(Catalogue().TargetTable, Catalogue().TargetSelection); }

    // The log since the last call, with the value of the average-speed line left out.
    std::vector<std::string> NewLines() {
        std::vector<std::string> lines = t.Texts();
        // Drops the lines handed out by earlier calls. What remains is then added to seen, which
        // brings it to the full log length: with 5 lines and seen at 2, 3 are returned and seen
        // becomes 5. This relies on the log only growing during a test.
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(seen));
        seen += lines.size();
        for (std::string& line : lines)
            if (line.rfind("平均速度:", 0) == 0) line = "平均速度: *";
        return lines;
    }
    std::vector<Call> ControlsOn(const std::string& path) const {
        std::vector<Call> out;
        for (const Call& c : t.backend.CallsOn(path))
            if (c.op == Op::Control) out.push_back(c);
        return out;
    }

    // Must stay declared before front, which is built from t.app; members are initialised in the
    // order of their declaration.
    TestApp t;
    ScriptedFrontEnd front{t.app};
    std::size_t seen = 0;

private:
    // The device path is spelled exactly as the tests spell it when they ask the backend for the
    // disk. The sector count rounds down here, so 300000 bytes give 585 whole sectors.
    static TDeviceTable DiskEntry(std::uint32_t n, std::size_t size) {
        TDeviceTable entry;
        entry.DevicePath = "\\\\.\\PhysicalDrive" + std::to_string(n);
        entry.DeviceNumber = n;
        entry.IdentifyData.Model = "Disk " + std::to_string(n);
        entry.IdentifyData.SN = "SN" + std::to_string(n);
        entry.IdentifyData.SectorSize = 512;
        entry.IdentifyData.LBA = static_cast<std::int64_t>(size) / 512;
        entry.IdentifyData.BusType = 7;
        return entry;
    }
};

// An Open call is recorded with its access in a, share mode in b, disposition in c and flags in d.
void ExpectOpen(const Call& call, const std::string& path, std::uint32_t access, std::uint32_t share,
                std::uint32_t disposition, std::uint32_t flags) {
    EXPECT_EQ(call.op, Op::Open);
    EXPECT_EQ(call.path, path);
    EXPECT_EQ(call.a, access);
    EXPECT_EQ(call.b, share);
    EXPECT_EQ(call.c, disposition);
    EXPECT_EQ(call.d, flags);
}

// With files on both sides there is nothing to lock and no device to overwrite. The event list
// therefore starts without "confirm", and the backend sees no control call at all, although the
// log still has its locking line.
TEST_F(CopyJobTest, AFileToFileJobNeedsNoConfirmationAndLocksNothing) {
    SourceFile("/in/disk.img", 100000);
    TargetFile("/out/copy.img");
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);

    const auto opens = t.backend.CallsOf(Op::Open);
    ASSERT_EQ(opens.size(), 2u);
    ExpectOpen(opens[0], "/in/disk.img", kGenericRead, kShareNone, kOpenExisting, kNoFlags);
    // Shared with readers only: a verify may read it back through a handle of its own.
    ExpectOpen(opens[1], "/out/copy.img.platix-part", kGenericRead | kGenericWrite, kShareRead, kCreateAlways,
               kFileAttributeNormal);
    EXPECT_EQ(t.app.Source.Name, SourceTitle());
    EXPECT_EQ(t.app.Target.Name, "[文件] /out/copy.img");
    EXPECT_EQ(NewLines(), (std::vector<std::string>{"源: " + SourceTitle(), "目标: [文件] /out/copy.img"}));
    // The target is created under its temporary name; its own name waits for a job that ends done.
    EXPECT_TRUE(t.backend.Object("/out/copy.img.platix-part").data.empty());
    EXPECT_FALSE(t.backend.Exists("/out/copy.img"));

    EXPECT_EQ(StartCopy(t.app, front), JobResult::Done);
    EXPECT_EQ(front.events, (std::vector<std::string>{"start off", "stop on", "stop off", "start on"}));
    EXPECT_EQ(NewLines(), (std::vector<std::string>{"正在锁定设备...", "正在复制...", "平均速度: *", "任务完成."}));
    EXPECT_TRUE(t.backend.CallsOf(Op::Control).empty());
    EXPECT_EQ(t.backend.Object("/out/copy.img").data, Pattern(100000));
    EXPECT_FALSE(t.app.CopyRunning);

    EXPECT_FALSE(t.backend.Exists("/out/copy.img.platix-part"));

    // Start again: a new temporary file, from offset 0, that replaces the first copy when done.
    StartCopy(t.app, front);
    EXPECT_EQ(NewLines(), (std::vector<std::string>{"正在锁定设备...", "正在复制...", "平均速度: *", "任务完成."}));
    // One more than the two opens before the first job: only the temporary target is opened again.
    // The source handle stays open between jobs and is reused.
    EXPECT_EQ(t.backend.CallsOf(Op::Open).size(), 3u);
    EXPECT_EQ(t.backend.Object("/out/copy.img").data, Pattern(100000));
    EXPECT_FALSE(t.backend.Exists("/out/copy.img.platix-part"));
}

// A job that does not end done leaves the file of the target's name as it was, on
// the first Start and on a later one, and removes its temporary file.
TEST_F(CopyJobTest, AnExistingFileKeepsItsContentUntilAJobEndsDone) {
    const std::vector<std::uint8_t> old{1, 2, 3};
    const std::string part = "/out/copy.img.platix-part";
    SourceFile("/in/disk.img", 100000);
    t.backend.AddFile("/out/copy.img", old);
    TargetFile("/out/copy.img");
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    NewLines();
    // Possible only because OpenCopyHandles has already created the temporary file. The source has
    // 100000 bytes, so writing fails partway and the job ends as Terminated.
    t.backend.Object(part).capacity = 50000;  // the file system fills up
    EXPECT_EQ(StartCopy(t.app, front), JobResult::Terminated);
    EXPECT_EQ(t.backend.Object("/out/copy.img").data, old);
    EXPECT_FALSE(t.backend.Exists(part));
    const std::vector<std::string> failed = NewLines();
    ASSERT_GE(failed.size(), 3u);
    // The removal is logged before the closing pair of lines, average speed and outcome, which
    // makes it the third from the end.
    EXPECT_EQ(failed[failed.size() - 3], "已删除未完成的目标文件: " + part);

    // Sets the pass count back, so that block 1 means the first block of this job and not one
    // counted on from the failed job.
    front.passes = 0;
    front.StopDuringBlock(1);
    EXPECT_EQ(StartCopy(t.app, front), JobResult::Cancelled);
    EXPECT_EQ(t.backend.Object("/out/copy.img").data, old);
    EXPECT_FALSE(t.backend.Exists(part));

    // Takes the stop away again so that the third job can run to its end. Only this one may
    // replace the three old bytes.
    front.onProcess = nullptr;
    EXPECT_EQ(StartCopy(t.app, front), JobResult::Done);
    EXPECT_EQ(t.backend.Object("/out/copy.img").data, Pattern(100000));
    EXPECT_FALSE(t.backend.Exists(part));
    EXPECT_EQ(t.backend.OpenHandles(), 1u);  // the source's
}

// A disk source is shared with other readers, unlike a file source, which is opened with
// kShareNone. The disk target is shared with nobody and opened as existing, under its own path,
// since a device has no temporary name. The overwrite warning is logged before the two name lines.
TEST_F(CopyJobTest, ADiskTargetIsOpenedExclusivelyWithAWarning) {
    SourceDisk(1, 200000);
    TargetDisk(2, 300000);
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);

    const auto opens = t.backend.CallsOf(Op::Open);
    ASSERT_EQ(opens.size(), 2u);
    ExpectOpen(opens[0], "\\\\.\\PhysicalDrive1", kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    ExpectOpen(opens[1], "\\\\.\\PhysicalDrive2", kGenericRead | kGenericWrite, kShareNone, kOpenExisting,
               kNoFlags);
    EXPECT_EQ(t.app.Target.Name, TargetTitle());
    EXPECT_EQ(NewLines(),
              (std::vector<std::string>{" * * * * * 重要提示: 在复制过程中,",
                                        "目标上的所有数据都将会被不可逆转地覆盖, 请谨慎操作!", "",
                                        "源: " + SourceTitle(), "目标: " + TargetTitle()}));
}

TEST_F(CopyJobTest, ADeclinedConfirmationChangesNothing) {
    SourceFile("/in/disk.img", 100000);
    TargetDisk(2, 300000);
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    NewLines();
    // Counting every backend call, not just writes, proves that a refusal comes before any lock,
    // flush or control request reaches a device.
    const std::size_t callsBefore = t.backend.calls.size();
    front.confirmAnswer = false;

    EXPECT_EQ(StartCopy(t.app, front), JobResult::NotStarted);

    ASSERT_EQ(front.questions.size(), 1u);
    EXPECT_EQ(front.questions[0].title, "警告");
    EXPECT_EQ(front.questions[0].instruction, "目标设备上的所有数据都将被覆盖");
    EXPECT_EQ(front.questions[0].content,
              "你确定要继续?\r\n\r\n以下设备上的数据将被覆盖:\r\n\r\n" + TargetTitle());
    // The buttons are left alone as well: "start off" would come only after a yes.
    EXPECT_EQ(front.events, (std::vector<std::string>{"confirm"}));
    EXPECT_TRUE(NewLines().empty());
    EXPECT_EQ(t.backend.calls.size(), callsBefore);
    EXPECT_FALSE(t.app.CopyRunning);
}

// The source has 400 sectors and no partition table, because Pattern cannot produce the signature.
// The job therefore says that it copies all sectors and does not look for free space to leave out.
TEST_F(CopyJobTest, AConfirmedDiskJobCopiesAndUpdatesTheTargetsProperties) {
    SourceDisk(1, 204800);
    TargetDisk(2, 300000);
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    NewLines();

    StartCopy(t.app, front);

    EXPECT_EQ(front.events, (std::vector<std::string>{"confirm", "start off", "stop on", "stop off", "start on"}));
    // A disk without a partition table has no used-space map: every sector is copied.
    EXPECT_EQ(NewLines(), (std::vector<std::string>{"正在锁定设备...", "无法确定已用空间 (没有可读的分区表); 复制所有扇区.",
                                                    "正在复制...", "平均速度: *", "任务完成."}));
    // The target disk is larger than the source, so only its first 204800 bytes are compared.
    const MemoryObject& target = t.backend.Object("\\\\.\\PhysicalDrive2");
    EXPECT_EQ(std::vector<std::uint8_t>(target.data.begin(), target.data.begin() + 204800), Pattern(204800));
    // After the flush, the target disk is asked to read its partitions again.
    const auto calls = t.backend.CallsOn("\\\\.\\PhysicalDrive2");
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].op, Op::Flush);
    EXPECT_EQ(calls.back().op, Op::Control);
    EXPECT_EQ(calls.back().a, kIoctlDiskUpdateProperties);
    // Nothing was written to the source, so it gets no such request. No volume was set up on it
    // either, so there is no lock to ask for.
    EXPECT_TRUE(ControlsOn("\\\\.\\PhysicalDrive1").empty());
}

// A step asked for after the copy that cannot be done (the last partition's file
// system is none the grow knows) is noted for the job's caller; the copy is done
// and the partition stays as it was.
TEST_F(CopyJobTest, AGrowThatCannotBeDoneIsNotedAsNotDone) {
    for (const bool grow : {false, true}) {
        SCOPED_TRACE(grow ? "grow" : "no grow");
        // 512 KiB with an MBR: one partition of an unknown kind from sector 64 to 959.
        SourceFile("/table.img", 512 * 1024);
        std::vector<std::uint8_t>& data = t.backend.Object("/table.img").data;
        // Clears the pattern from the four partition entries and the signature; otherwise the odd
        // bytes left there would read as further partitions.
        std::fill(data.begin() + 446, data.begin() + 512, 0);
        // One MBR entry: the type 0x83 is at byte 4, the first sector, 64, at bytes 8 to 11, and
        // the sector count at bytes 12 to 15, low byte first. 0x80, 0x03 is 0x0380 = 896, and 64 +
        // 896 - 1 gives the last sector, 959.
        const std::uint8_t entry[16] = {0, 0, 0, 0, 0x83, 0, 0, 0, 64, 0, 0, 0, 0x80, 0x03, 0, 0};
        std::copy(std::begin(entry), std::end(entry), data.begin() + 446);
        data[510] = 0x55;
        data[511] = 0xAA;
        // Twice the size of the source, so there is room behind the partition and a grow is
        // refused for its file system, not for lack of space.
        TargetDisk(2, 1 << 20);
        t.app.GrowLast = grow;
        // A leftover entry shows that the job starts its list afresh. Without that, the run with
        // no grow would end with one entry instead of none, and the other with two.
        t.app.StepsNotDone = {job_event::FsStep{job_event::FsStepKind::ShrinkFromStream}};  // an earlier job's
        ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
        EXPECT_EQ(StartCopy(t.app, front), JobResult::Done);
        std::vector<std::string> notDone;
        for (const JobEvent& step : t.app.StepsNotDone) notDone.push_back(JobEventText(step));
        if (grow) {
            ASSERT_EQ(notDone.size(), 1u);
            EXPECT_NE(notDone[0].find("分区 1 (未知): 不支持扩展此文件系统"), std::string::npos) << notDone[0];
        } else {
            EXPECT_TRUE(notDone.empty());
        }
        const MemoryObject& target = t.backend.Object("\\\\.\\PhysicalDrive2");
        // The partition table is part of this range, so the comparison also shows that the refused
        // grow left the partition's entry unchanged.
        EXPECT_EQ(std::vector<std::uint8_t>(target.data.begin(), target.data.begin() + 512 * 1024), data);
        // Both turns share one app, so the handles are closed before the next turn sets up its
        // entries and opens them again.
        CloseCopyHandles(t.app);
    }
}

// Disk 1 carries C:, disk 2 carries D:.
class LockingTest : public CopyJobTest {
protected:
    LockingTest() {
        t.backend.logicalDrives = {"C:\\", "D:\\"};
        AddVolumeOn(t.backend, "C:", 1, 1);
        AddVolumeOn(t.backend, "D:", 2, 1);
    }
    // Makes the backend answer the lock request on this volume with access denied. Call it before
    // StartCopy, with the full path such as \\.\C:, since the objects are stored under that name.
    void RefuseLock(const std::string& volume) {
        t.backend.Object(volume).Answer(kFsctlLockVolume, ControlAnswer{false, {}, kErrorAccessDenied});
    }
    // Tells whether a lock was requested, not whether it was granted; a refused request counts
    // too.
    bool LockAsked(const std::string& volume) const {
        for (const Call& c : t.backend.CallsOn(volume))
            if (c.op == Op::Control && c.a == kFsctlLockVolume) return true;
        return false;
    }
};

TEST_F(LockingTest, ADiskSourceWithAFileTargetLocksOnlyTheSource) {
    SourceDisk(1, 204800);
    TargetFile("/out/disk.img");
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    NewLines();
    std::size_t lockedDuringCopy = 0;
    // The handles are counted inside the first pass because the locks are held only while the job
    // runs. Source and target account for 2, and what is left are volume handles.
    front.onProcess = [&](int pass) {
        // Besides source and target, only the locked volume's handle is open.
        if (pass == 1) lockedDuringCopy = t.backend.OpenHandles() - 2;
    };
    StartCopy(t.app, front);
    EXPECT_TRUE(front.questions.empty());
    EXPECT_EQ(lockedDuringCopy, 1u);
    EXPECT_TRUE(LockAsked("\\\\.\\C:"));
    EXPECT_FALSE(LockAsked("\\\\.\\D:"));
    // The volume handle is closed again, and so is the finished target file.
    EXPECT_EQ(t.backend.OpenHandles(), 1u);
    EXPECT_EQ(NewLines().back(), "任务完成.");
}

// The source is locked first, so its refusal ends the job before D: is asked. "stop on" and "stop
// off" are missing from the events because copying never began, yet Start is enabled again.
TEST_F(LockingTest, ASourceLockFailureLocksNoTargetAndStillUpdatesTheTarget) {
    SourceDisk(1, 204800);
    TargetDisk(2, 300000);
    RefuseLock("\\\\.\\C:");
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    NewLines();

    EXPECT_EQ(StartCopy(t.app, front), JobResult::NotStarted);

    EXPECT_EQ(NewLines(),
              (std::vector<std::string>{
                  "正在锁定设备...", "无法锁定源设备. 请确保此设备上没有打开的文件, 然后重试.",
                  "注意: 此工具不会复制您的启动 (操作系统) 硬盘驱动器. 此工具需要对源介质的绝对独占访问权限.",
                  "如果要复制/镜像启动硬盘驱动器, 则需要将其临时连接到另一台 PC 上并在其上执行任务."}));
    EXPECT_EQ(front.events, (std::vector<std::string>{"confirm", "start off", "start on"}));
    EXPECT_FALSE(LockAsked("\\\\.\\D:"));
    // The clean-up runs on this path too: the target disk gets its one request to update its
    // properties although nothing was written.
    const auto controls = ControlsOn("\\\\.\\PhysicalDrive2");
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].a, kIoctlDiskUpdateProperties);
    EXPECT_TRUE(t.backend.Object("\\\\.\\PhysicalDrive2").data.empty());
    // Source and target stay open after a refused lock, so Start can be tried again without
    // opening them anew.
    EXPECT_EQ(t.backend.OpenHandles(), 2u);
}

TEST_F(LockingTest, ATargetLockFailureReleasesTheSourceVolumes) {
    SourceDisk(1, 204800);
    TargetDisk(2, 300000);
    RefuseLock("\\\\.\\D:");
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    NewLines();

    StartCopy(t.app, front);

    EXPECT_EQ(NewLines(), (std::vector<std::string>{"正在锁定设备...",
                                                     "无法锁定目标设备. 请确保此设备上没有打开的文件, 然后重试."}));
    EXPECT_EQ(front.events, (std::vector<std::string>{"confirm", "start off", "start on"}));
    EXPECT_TRUE(LockAsked("\\\\.\\C:"));
    // C: was locked before D: refused. A count of 2, just source and target, shows that its volume
    // handle was closed again.
    EXPECT_EQ(t.backend.OpenHandles(), 2u);
    EXPECT_EQ(ControlsOn("\\\\.\\PhysicalDrive2").size(), 1u);
}

// A disk of `bytes` (512-byte sectors) whose GPT, primary copy only, holds one
// partition that ends before where the backup copy would lie.
std::vector<std::uint8_t> GptDisk(std::size_t bytes) {
    std::vector<std::uint8_t> d = Pattern(bytes);
    // Sector 0 holds the MBR, sector 1 the header, and sectors 2 to 33 the 128 entries of 128
    // bytes. All must start as zero, or pattern bytes would count as used entries. The disk needs
    // at least 75 sectors for the partition below to have a valid range.
    std::fill(d.begin(), d.begin() + 34 * 512, 0);
    // Writes the low count bytes of value at offset at, lowest byte first, as GPT and MBR store
    // numbers. For example, 0x1234 with a count of 8 becomes 34 12 and six zero bytes.
    const auto put = [&d](std::size_t at, std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i) d[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    const std::uint64_t sectors = bytes / 512;
    d[446 + 4] = 0xEE;  // protective MBR
    put(446 + 8, 1, 4);
    put(446 + 12, sectors - 1, 4);
    d[510] = 0x55;
    d[511] = 0xAA;
    const std::size_t entries = 2 * 512, header = 512;
    put(entries, 0x1234, 8);       // type
    put(entries + 16, 0x5678, 8);  // identity
    put(entries + 32, 40, 8);
    // The backup would take 33 sectors, 32 of entries and one header. With 400 sectors that is 367
    // to 399, the last usable sector is 366, and the partition runs from 40 to 365.
    put(entries + 40, sectors - 35, 8);
    std::memcpy(&d[header], "EFI PART", 8);
    put(header + 8, 0x00010000, 4);
    put(header + 12, 92, 4);
    put(header + 24, 1, 8);
    put(header + 32, sectors - 1, 8);
    put(header + 40, 34, 8);
    put(header + 48, sectors - 34, 8);
    put(header + 56, 0x9ABC, 8);
    put(header + 72, 2, 8);
    put(header + 80, 128, 4);
    put(header + 84, 128, 4);
    // The order of these two sums matters. The header's own sum covers its first 92 bytes,
    // including this field at offset 88, so it is computed last, while its own field at offset 16
    // is still zero.
    put(header + 88, Crc32(&d[entries], 128 * 128), 4);
    put(header + 16, Crc32(&d[header], 92), 4);
    return d;
}

// The job's own events, kept, and every event worded in the log as the job does.
struct KeptJobEvents final : JobObserver {
    explicit KeptJobEvents(EventLog& log) : engine(log), texts(log, engine) {}
    void Notify(const CopyEvent& event) override { texts.Notify(event); }
    void Notify(const JobEvent& event) override {
        kept.push_back(event);
        texts.Notify(event);
    }
    CopyLogTexts engine;
    JobLogTexts texts;
    std::vector<JobEvent> kept;
};

// A GPT disk onto a larger one: the confirmed job says what it will do, the copy
// ends with the job's step that moves the backup GPT to the disk's end, before
// the outcome; each as a fact, worded by the job's texts.
TEST_F(LockingTest, ADiskOfAnotherSizeGetsItsTableFittedBeforeTheOutcome) {
    SourceDisk(1, 204800);
    // Replaces the pattern with a GPT image of the same size, so the catalogue entry still fits.
    // It has to happen before the handles are opened, as the table kind is already checked right
    // after that.
    t.backend.Object("\\\\.\\PhysicalDrive1").data = GptDisk(204800);
    TargetDisk(2, 307200);
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    ASSERT_EQ(t.app.Source.Table, TableKind::Gpt);
    NewLines();

    KeptJobEvents events(t.app);
    EXPECT_EQ(StartCopy(t.app, events, t.app, t.app.Stop, front), JobResult::Done);
    ASSERT_EQ(events.kept.size(), 2u);
    const auto* sizes = std::get_if<job_event::SizeDiffers>(&events.kept[0]);
    ASSERT_NE(sizes, nullptr);
    EXPECT_EQ(sizes->SourceBytes, 204800);
    EXPECT_EQ(sizes->TargetBytes, 307200);
    EXPECT_EQ(sizes->Table, TableKind::Gpt);
    const auto* moved = std::get_if<job_event::BackupTableMoved>(&events.kept[1]);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->TargetBytes, 307200);

    const std::vector<std::string> lines = NewLines();
    // 307200 - 204800, the difference that both size messages quote.
    const std::string by = FormatSize(102400);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "目标比源大 " + by + ": 备份 GPT 将移到磁盘末尾.");
    EXPECT_EQ(lines[1], "正在锁定设备...");
    // The outcome is searched for, not taken as the last line, because the note about the
    // overwritten volume on disk 2 follows it. The average speed stands right before the outcome,
    // so the message on the moved table is two lines above.
    const auto done = std::find(lines.begin(), lines.end(), "任务完成.");
    ASSERT_NE(done, lines.end());
    EXPECT_EQ(*(done - 2), "目标比源大 " + by + ": 备份 GPT 已移到磁盘末尾.");
    const std::vector<std::uint8_t>& target = t.backend.Object("\\\\.\\PhysicalDrive2").data;
    ASSERT_EQ(target.size(), 307200u);
    // The backup header belongs in the disk's last sector, number 599 of 0 to 599 here. The size
    // check above keeps the index within the data.
    EXPECT_EQ(std::memcmp(&target[307200 - 512], "EFI PART", 8), 0);
}

// After a copy onto disk 2, its volume D: stays unmounted and the log says so; the
// source's C: is given back as it was. A job that never began leaves both alone.
TEST_F(LockingTest, AnOverwrittenTargetVolumeIsNotMountedAgain) {
    SourceDisk(1, 204800);
    TargetDisk(2, 300000);
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    NewLines();

    EXPECT_EQ(StartCopy(t.app, front), JobResult::Done);
    // The list holds D: alone, which also shows that C: was not left unmounted.
    EXPECT_EQ(t.backend.leftUnmounted, std::vector<std::string>{"\\\\.\\D:"});
    const std::vector<std::string> lines = NewLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "目标磁盘上的卷已被覆盖, 不再挂载其原有的文件系统; 系统将重新读取分区表.");
    EXPECT_EQ(t.backend.OpenHandles(), 2u);

    // Empties the record of the first job, so that anything found after the second Start comes
    // from that one.
    t.backend.leftUnmounted.clear();
    RefuseLock("\\\\.\\D:");
    EXPECT_EQ(StartCopy(t.app, front), JobResult::NotStarted);
    EXPECT_TRUE(t.backend.leftUnmounted.empty());
    for (const std::string& line : NewLines()) EXPECT_EQ(line.find("已被覆盖"), std::string::npos) << line;
}

// A target file the run created goes again when the handles close unless a job
// wrote to it: after a failed lock, after a read test. One that was there before
// keeps what it held.
TEST_F(LockingTest, ATargetFileNoJobWroteToIsRemovedOnClose) {
    const struct {
        const char* path;
        bool lockRefused;
        bool existedBefore;
        bool kept;
    } cases[] = {
        {"/out/disk.img", true, false, false},
        {"/out/null.imgc", false, false, false},
        {"/out/null.img", false, false, false},
        {"/out/disk.img", false, false, true},
        {"/out/disk.img", true, true, true},
    };
    // The helpers fill the fixture's catalogue and backend, while each case runs on an app of its
    // own. So the disk and its content are added to that app's backend separately, and the
    // finished catalogue is copied over just before opening.
    for (const auto& c : cases) {
        TestApp app;  // installs its own backend for the case
        ScriptedFrontEnd scripted{app.app};
        app.backend.logicalDrives = {"C:\\"};
        AddVolumeOn(app.backend, "C:", 1, 1);
        app.backend.AddDisk(1, 204800).data = Pattern(204800);
        if (c.lockRefused)
            app.backend.Object("\\\\.\\C:").Answer(kFsctlLockVolume, ControlAnswer{false, {}, kErrorAccessDenied});
        if (c.existedBefore) app.backend.AddFile(c.path, Pattern(10));
        SourceDisk(1, 204800);
        TargetFile(c.path);
        app.app.Catalogue = Catalogue();

        EXPECT_TRUE(OpenCopyHandles(app.app).Opened) << c.path;
        StartCopy(app.app, scripted);
        // The file is checked only after this call, since a target that no job wrote to is removed
        // when the handles close. The temporary name must be gone in every case, whether the job
        // ran or not.
        CloseCopyHandles(app.app);
        EXPECT_EQ(app.backend.Exists(c.path), c.kept) << c.path << " " << c.lockRefused;
        EXPECT_FALSE(app.backend.Exists(TemporaryTargetName(c.path))) << c.path;
        if (c.existedBefore) {
            EXPECT_TRUE(app.backend.Object(c.path).data == Pattern(10)) << c.path;
        }
    }
}

struct OpenFailureCase {
    const char* name;
    bool failSource;
    bool diskTarget;
    bool targetExists;  // a file of the target's name, which a failed open leaves as it was
    std::uint32_t code;
    std::vector<std::string> lines;  // "S" and "T" stand for the two name lines
    std::string message;
};

// Lets the test framework show a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class OpenFailureTest : public CopyJobTest, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailureTest, GivesTheFatalBoxTheSystemText) {
    const OpenFailureCase& c = GetParam();
    SourceFile("/in/disk.img", 1000);
    if (c.diskTarget)
        TargetDisk(2, 300000);
    else
        TargetFile("/out/copy.img");
    if (c.failSource) t.backend.FailOpen("/in/disk.img", c.code);
    if (!c.failSource && c.diskTarget) t.backend.FailOpen("\\\\.\\PhysicalDrive2", c.code);
    // A file target is created under its temporary name, so that is the open that has to fail. A
    // failure set on the final name would not be met here.
    if (!c.failSource && !c.diskTarget) t.backend.FailOpen("/out/copy.img.platix-part", c.code);
    if (c.targetExists) t.backend.AddFile("/out/copy.img", Pattern(10));

    const CopyOpenResult opened = OpenCopyHandles(t.app);
    EXPECT_FALSE(opened.Opened) << "no fatal error";
    EXPECT_EQ(opened.Text, c.message);
    EXPECT_EQ(opened.Caption, "错误");
    std::vector<std::string> expected;
    // Replaces the two placeholders with the real name lines. Both are expected even when the
    // target cannot be opened, so its name is set and logged before the attempt. A source that
    // fails to open logs nothing.
    for (const std::string& line : c.lines)
        expected.push_back(line == "S" ? "源: " + SourceTitle() : line == "T" ? "目标: " + t.app.Target.Name : line);
    EXPECT_EQ(NewLines(), expected);
    if (c.targetExists) {
        EXPECT_EQ(t.backend.Object("/out/copy.img").data, Pattern(10));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"Source", true, false, false, kErrorSharingViolation, {}, "打开源时出错: 系统错误 32"},
        OpenFailureCase{"TargetFile", false, false, false, kErrorAccessDenied, {"S", "T"}, "打开目标时出错: 系统错误 5"},
        OpenFailureCase{"TargetFileExists", false, false, true, kErrorAccessDenied, {"S", "T"},
                        "打开目标时出错: 系统错误 5"},
        OpenFailureCase{"TargetDisk",
                        false,
                        true,
                        false,
                        kErrorSharingViolation,
                        {" * * * * * 重要提示: 在复制过程中,", "目标上的所有数据都将会被不可逆转地覆盖, 请谨慎操作!", "",
                         "S", "T"},
                        "打开目标时出错: 系统错误 32"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopyJobTest, AnExceptionInTheCopyStillReleasesAndEnablesStart) {
    SourceFile("/in/disk.img", 200000);
    TargetDisk(2, 300000);
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    NewLines();
    // The throw comes in the second pass, after one block of 65536 bytes. The log therefore gives
    // offset 65,536, which is LBA 128 at 512 bytes per sector.
    front.onProcess = [](int pass) {
        if (pass == 2) throw std::runtime_error("front end failed");
    };

    // The exception reaches the caller, but only after the clean-up: Stop goes off, Start comes
    // on, the outcome is logged and the target disk is asked to update its properties.
    EXPECT_THROW(StartCopy(t.app, front), std::runtime_error);

    EXPECT_EQ(front.events, (std::vector<std::string>{"confirm", "start off", "stop on", "stop off", "start on"}));
    EXPECT_EQ(NewLines(), (std::vector<std::string>{"正在锁定设备...", "正在复制...", "平均速度: *",
                                                     "操作已终止, 在偏移 65,536    LBA 128"}));
    const auto controls = ControlsOn("\\\\.\\PhysicalDrive2");
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].a, kIoctlDiskUpdateProperties);
    EXPECT_FALSE(t.app.CopyRunning);
}

TEST_F(CopyJobTest, ClosingDuringACopyStopsItAndThenClosesTheHandles) {
    SourceFile("/in/disk.img", 4 * 65536);
    TargetFile("/out/copy.img");
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    NewLines();
    bool closedAtOnce = true;
    // During a copy RequestClose only records the wish and returns false; the job then stops and
    // closes the handles itself. The block of pass 2 still counts, hence offset 131,072 = 2 *
    // 65536 in the log.
    front.onProcess = [&](int pass) {
        if (pass == 2) closedAtOnce = RequestClose(t.app);
    };

    EXPECT_EQ(StartCopy(t.app, front), JobResult::Cancelled);

    EXPECT_FALSE(closedAtOnce);
    EXPECT_TRUE(t.app.CloseRequested);
    EXPECT_EQ(NewLines(),
              (std::vector<std::string>{"正在锁定设备...", "正在复制...",
                                        "已删除未完成的目标文件: /out/copy.img.platix-part", "平均速度: *",
                                        "操作已取消, 在偏移 131,072    LBA 256"}));
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
    // Both handles are also reset to the invalid value, so a later close finds nothing to close a
    // second time.
    EXPECT_EQ(t.app.Source.Device, kInvalidHandle);
    EXPECT_EQ(t.app.Target.Device, kInvalidHandle);
    // The unfinished target is flushed, closed and removed by the job; the source follows.
    const auto closes = t.backend.CallsOf(Op::Close);
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].path, "/out/copy.img.platix-part");
    EXPECT_EQ(closes[1].path, "/in/disk.img");
    const std::vector<Call> onTarget = t.backend.CallsOn("/out/copy.img.platix-part");
    ASSERT_GE(onTarget.size(), 3u);
    // The order is fixed: flush, close, then delete, so the file is removed only once its handle
    // is gone.
    EXPECT_EQ(onTarget[onTarget.size() - 3].op, Op::Flush);
    EXPECT_EQ(onTarget[onTarget.size() - 2].op, Op::Close);
    EXPECT_EQ(onTarget.back().op, Op::Delete);
    EXPECT_FALSE(t.backend.Exists("/out/copy.img"));
    EXPECT_EQ(front.events.back(), "start on");
}

// With no job running, RequestClose closes at once and returns true. The source goes first here,
// whereas a cancelled job closes its target before the source.
TEST_F(CopyJobTest, ClosingWhenIdleClosesSourceThenTarget) {
    SourceFile("/in/disk.img", 1000);
    TargetFile("/out/copy.img");
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    EXPECT_TRUE(RequestClose(t.app));
    const auto closes = t.backend.CallsOf(Op::Close);
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].path, "/in/disk.img");
    EXPECT_EQ(closes[1].path, "/out/copy.img.platix-part");
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
    // No job wrote it: nothing is left under either name.
    EXPECT_FALSE(t.backend.Exists("/out/copy.img.platix-part"));
    EXPECT_FALSE(t.backend.Exists("/out/copy.img"));
}

TEST_F(CopyJobTest, ClosingDuringTheQuestionStartsNoJob) {
    SourceFile("/in/disk.img", 1000);
    TargetDisk(2, 300000);
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    NewLines();
    // The close request arrives while the question is still open and is put off, as during a copy.
    // The answer then no longer matters: there is no "start off", no log line and no lock, and
    // both handles are closed.
    front.onConfirm = [&] { EXPECT_FALSE(RequestClose(t.app)); };
    StartCopy(t.app, front);
    EXPECT_EQ(front.events, (std::vector<std::string>{"confirm", "start on"}));
    EXPECT_TRUE(NewLines().empty());
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
    EXPECT_TRUE(t.app.CloseRequested);
}

TEST_F(CopyJobTest, StartDuringACopyIsIgnored) {
    SourceFile("/in/disk.img", 3 * 65536);
    TargetFile("/out/copy.img");
    ASSERT_TRUE(OpenCopyHandles(t.app).Opened);
    NewLines();
    front.onProcess = [&](int pass) {
        // Calls StartCopy from inside the running job, as a second press of Start would. It has to
        // return without a trace: a second job would add its own events and log lines to the
        // single sequence expected below.
        if (pass == 1) StartCopy(t.app, front);
    };
    StartCopy(t.app, front);
    EXPECT_EQ(front.events, (std::vector<std::string>{"start off", "stop on", "stop off", "start on"}));
    EXPECT_EQ(NewLines(), (std::vector<std::string>{"正在锁定设备...", "正在复制...", "平均速度: *", "任务完成."}));
}

}  // namespace
}  // namespace platix::testing
