/*
 * Runs the scans that fill the source and target tables against simulated disks, and checks the
 * tables, the status text and the calls made. A scan probes disks by number, keeps those it can
 * identify in slots counted from 1, and puts an entry for a file behind the last one. The target
 * scan also takes the selected source slot, so the source table has to be filled and a slot chosen
 * first. Tests of the source scan also look at the rows and titles built from its entries. An
 * unreadable device descriptor ends the scan with a fatal error instead of skipping the disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/disk_scan.h"
#include "catalogue/entry_display.h"
#include "shell/app_scan.h"
#include "support/storage_buffers.h"
#include "support/test_app.h"

namespace platix {
namespace {

using testing::AddIdentifiedDisk;
using testing::AddVolumeOn;
using testing::ControlAnswer;
using testing::DeviceTexts;
using testing::Op;
using testing::SwappedSerial;
using testing::TestApp;

std::string Drive(std::uint32_t n) { return "\\\\.\\PhysicalDrive" + std::to_string(n); }

// Since slots count from 1 and the file entry comes last, the index to pass equals the table's
// count.
void ExpectFileEntryAt(const DriveTable& table, std::int64_t index) {
    const TDeviceTable& file = table[index];
    EXPECT_TRUE(file.IsFile);
    EXPECT_EQ(file.DevicePath, "");
    EXPECT_EQ(file.IdentifyData.SectorSize, 512);
    EXPECT_EQ(file.IdentifyData.LBA, 0);
    EXPECT_EQ(DriveListRow(file)[1], "双击打开文件");
}

TEST(ScanSourceTable, NoDiskLeavesTheFileEntryAlone) {
    TestApp t;
    EXPECT_EQ(ScanSourceTable(t.app).StatusText, "找到磁盘:        0");
    // The count includes the file entry, so it is one more than the number of disks in the status
    // text.
    EXPECT_EQ(t.app.Catalogue.SourceTableCount, 1);
    ExpectFileEntryAt(t.app.Catalogue.SourceTable, 1);
    EXPECT_TRUE(t.lines.empty());
}

// Disk 1 does not exist and disk 3 has no readable size, so disks 0 and 2 remain and no log line
// is written.
TEST(ScanSourceTable, SkipsMissingAndUnidentifiableDisksSilently) {
    TestApp t;
    AddIdentifiedDisk(t.backend, 0, 1000204886016, 512, 11,
                      {"ATA", "ST1000DM003-1ER162", "CC43", SwappedSerial("Z4Y1A2B3")});
    AddIdentifiedDisk(t.backend, 2, 8004304896, 512, 7, {"", "Flash Drive", "1.00", SwappedSerial("0123")});
    // Disk 3 opens but its size cannot be read.
    AddIdentifiedDisk(t.backend, 3, 1 << 20).Answer(kIoctlDiskGetLengthInfo, ControlAnswer{false, {}, kErrorIoDevice});
    t.backend.logicalDrives = {"C:\\", "E:\\", "F:\\"};
    AddVolumeOn(t.backend, "C:", 0, 1);
    AddVolumeOn(t.backend, "E:", 0, 2);
    AddVolumeOn(t.backend, "F:", 2, 1);

    EXPECT_EQ(ScanSourceTable(t.app).StatusText, "找到磁盘:        2");
    const DriveCatalogue& c = t.app.Catalogue;
    ASSERT_EQ(c.SourceTableCount, 3);
    EXPECT_EQ(c.SourceTable[1].DevicePath, Drive(0));
    EXPECT_EQ(c.SourceTable[1].DeviceNumber, 0u);
    EXPECT_EQ(c.SourceTable[1].AssociatedPartitions, "C: E:");
    EXPECT_FALSE(c.SourceTable[1].IsFile);
    // Slots are filled without gaps while DeviceNumber keeps the system's number: disk 2 follows
    // disk 0 directly.
    EXPECT_EQ(c.SourceTable[2].DevicePath, Drive(2));
    EXPECT_EQ(c.SourceTable[2].DeviceNumber, 2u);
    EXPECT_EQ(c.SourceTable[2].AssociatedPartitions, "F:");
    ExpectFileEntryAt(c.SourceTable, 3);

    using Row = std::array<std::string, 6>;
    // The fifth column is the sector count, 1000204886016 / 512 = 1,953,525,168. Capacities use
    // decimal units.
    EXPECT_EQ(DriveListRow(c.SourceTable[1]),
              (Row{"SATA", "ATA ST1000DM003-1ER162 (C: E:)", "CC43", "Z4Y1A2B3", "1,953,525,168", "1000.2 GB"}));
    EXPECT_EQ(DriveListRow(c.SourceTable[2]), (Row{"USB", "Flash Drive (F:)", "1.00", "0123", "15,633,408", "8004.3 MB"}));
    EXPECT_EQ(FormatDriveTitle(c.SourceTable, 2), "[2]  Flash Drive    1.00    [8004.3 MB]");

    // Every disk opened for reading shared with readers and writers, and closed.
    for (const auto& open : t.backend.CallsOf(Op::Open)) {
        // Volumes are opened through the same backend, so their calls are passed over here.
        if (open.path.rfind("\\\\.\\PhysicalDrive", 0) != 0) continue;
        EXPECT_EQ(open.a, kGenericRead);
        EXPECT_EQ(open.b, kShareRead | kShareWrite);
        EXPECT_EQ(open.c, kOpenExisting);
    }
    // 256 disk numbers, plus three volumes for each of the two disks kept, make 262 opens. Disk 3
    // is dropped before its volumes are searched.
    EXPECT_EQ(t.backend.CallsOf(Op::Open).size(), 256u + 2u * 3u);  // every number, and the volumes per disk kept
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
    EXPECT_TRUE(t.lines.empty());
}

TEST(ScanSourceTable, DebugShowsTheVolumeSearchOfEveryDiskKept) {
    TestApp t;
    t.app.DebugMode = true;
    AddIdentifiedDisk(t.backend, 0, 1 << 20);
    AddIdentifiedDisk(t.backend, 1, 1 << 20);
    ScanSourceTable(t.app);
    // One pair of lines per disk kept; without debug mode the scan logs nothing.
    EXPECT_EQ(t.Texts(), (std::vector<std::string>{"正在查找分区...", "完成.", "正在查找分区...", "完成."}));
}

TEST(ScanSourceTable, KeepsTheFifteenLowestDisks) {
    TestApp t;
    for (std::uint32_t n = 0; n < 20; ++n) AddIdentifiedDisk(t.backend, n, (n + 1) * 1048576LL);
    EXPECT_EQ(ScanSourceTable(t.app).StatusText, "找到磁盘:        15");
    const DriveCatalogue& c = t.app.Catalogue;
    // Fifteen disks and the file entry. Slot i holds disk i - 1, so disks 0 to 14 stay and 15 to
    // 19 are left out.
    EXPECT_EQ(c.SourceTableCount, 16);
    for (std::int64_t i = 1; i <= 15; ++i) EXPECT_EQ(c.SourceTable[i].DeviceNumber, static_cast<std::uint32_t>(i - 1));
    ExpectFileEntryAt(c.SourceTable, 16);
    // Probing stops once the table is full.
    for (const auto& open : t.backend.CallsOf(Op::Open)) EXPECT_NE(open.path, Drive(15));
}

// A size of 0 that can be read is different from a size query that fails: this disk is listed,
// while one whose size is unreadable is skipped.
TEST(ScanSourceTable, ListsADiskWithoutSectors) {
    TestApp t;
    AddIdentifiedDisk(t.backend, 0, 0);
    ScanSourceTable(t.app);
    ASSERT_EQ(t.app.Catalogue.SourceTableCount, 2);
    EXPECT_EQ(DriveListRow(t.app.Catalogue.SourceTable[1])[5], "0 字节");
}

TEST(ScanSourceTable, FourKilobyteSectorsShowTheRealCapacity) {
    TestApp t;
    AddIdentifiedDisk(t.backend, 1, 4000787030016, 4096, 17, {"", "WD Blue SN570", "234110WD", SwappedSerial("22")});
    ScanSourceTable(t.app);
    const TDeviceTable& disk = t.app.Catalogue.SourceTable[1];
    // 4000787030016 / 4096 = 976754646 sectors. Counting them as 512 bytes each would show about
    // 500 GB.
    EXPECT_EQ(disk.IdentifyData.LBA, 976754646);
    EXPECT_EQ(disk.IdentifyData.SectorSize, 4096);
    EXPECT_EQ(DriveListRow(disk)[0], "NVMe");
    // The capacity is cut to two decimals, not rounded: 4000.787 becomes 4000.78.
    EXPECT_EQ(DriveListRow(disk)[5], "4000.78 GB");
    EXPECT_EQ(FormatDriveTitle(t.app.Catalogue.SourceTable, 1), "[1]  WD Blue SN570    234110WD    [4000.78 GB]");
}

TEST(ScanTargetTable, LeavesTheSourceDiskOut) {
    TestApp t;
    for (std::uint32_t n : {0u, 1u, 3u}) AddIdentifiedDisk(t.backend, n, 1 << 20);
    EXPECT_EQ(ScanSourceTable(t.app).StatusText, "找到磁盘:        3");
    DriveCatalogue& c = t.app.Catalogue;
    // The selection is a table slot, not a disk number: slot 2 holds disk 1, which is the one
    // missing from the target table.
    c.SourceSelection = 2;  // disk 1

    EXPECT_EQ(ScanTargetTable(t.app, c.SourceSelection).StatusText, "找到磁盘:        2");
    ASSERT_EQ(c.TargetTableCount, 3);
    EXPECT_EQ(c.TargetTable[1].DeviceNumber, 0u);
    EXPECT_EQ(c.TargetTable[2].DeviceNumber, 3u);
    ExpectFileEntryAt(c.TargetTable, 3);
    EXPECT_EQ(c.SourceTableCount, 4);  // the source table is not touched
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
}

TEST(ScanTargetTable, AnImageSourceLeavesNoDiskOut) {
    TestApp t;
    for (std::uint32_t n : {0u, 1u}) AddIdentifiedDisk(t.backend, n, 1 << 20);
    ScanSourceTable(t.app);
    DriveCatalogue& c = t.app.Catalogue;
    // Slot 3 is the file entry behind the two disks. With a file as source, both disks remain
    // possible targets.
    c.SourceTable[3].FilePath = "/images/disk.img";
    EXPECT_EQ(ScanTargetTable(t.app, 3).StatusText, "找到磁盘:        2");
    EXPECT_EQ(c.TargetTableCount, 3);
}

TEST(ScanSourceTable, AnUnreadableDeviceDescriptorIsFatal) {
    TestApp t;
    AddIdentifiedDisk(t.backend, 0, 1 << 20)
        .Answer(kIoctlStorageQueryProperty, ControlAnswer{false, {}, kErrorIoDevice}, 0);
    t.backend.messages[kErrorIoDevice] = "设备错误。";
    // The scan stops at that disk and hands the message up, its handle closed.
    const ScanResult scan = ScanSourceTable(t.app, t.app.Catalogue);
    // This overload returns the error in its result instead of raising it. The assertion protects
    // the accesses to Fatal below.
    ASSERT_TRUE(scan.Fatal.has_value());
    EXPECT_EQ(scan.Fatal->Text, "访问设备时出错: 设备错误。");
    EXPECT_EQ(scan.Fatal->Caption, "错误");
    EXPECT_EQ(t.backend.OpenHandles(), 0u);
    // The application's scan shows it through the front end, which ends the program.
    try {
        // The test's front end turns the fatal error into an exception, so reaching the next line
        // means that none was raised.
        ScanSourceTable(t.app);
        FAIL() << "an unreadable device descriptor must be fatal";
    } catch (const testing::FatalErrorRaised& e) {
        EXPECT_EQ(e.text, "访问设备时出错: 设备错误。");
        EXPECT_EQ(e.caption, "错误");
    }
}

// The eight blanks do not shrink for a second digit, so the number is not right-aligned.
TEST(DisksFoundText, EightBlanksThenTheNumber) { EXPECT_EQ(DisksFoundText(12), "找到磁盘:        12"); }

}  // namespace
}  // namespace platix
