/*
 * Pins down the strings shown for a drive or image entry: its bus name, its one-line title and its
 * six-column list row. Disk builds a disk entry and EmptyFileEntry a blank file one; the tests
 * change some fields and compare the results. Title and row agree on a disk's capacity, sectors
 * times sector size, but not on which fields they trim.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "catalogue/entry_display.h"
#include "support/test_app.h"

namespace platix {
namespace {

using testing::TestApp;

TEST(BusTypeName, NamesEveryKnownCodeAndUnknownForTheRest) {
    const struct {
        std::int64_t code;
        const char* text;
    } cases[] = {
        {1, "SCSI"},   {2, "ATAPI"}, {3, "ATA"},      {4, "IEEE 1394"}, {5, "SSA"},   {6, "FIBRE"},
        {7, "USB"},    {8, "RAID"},  {9, "ISCSI"},    {10, "SAS"},      {11, "SATA"}, {12, "SD"},
        {13, "MMC"},   {14, "虚拟"}, {15, "FB 虚拟"}, {17, "NVMe"},      {200, "镜像"}, {201, "闪存"},
        {0, "未知"},   {16, "未知"}, {18, "未知"},    {255, "未知"},     {-1, "未知"},
        // Only the low 32 bits count.
        {(1LL << 32) + 7, "USB"},
    };
    for (const auto& c : cases) EXPECT_EQ(BusTypeName(c.code), c.text) << c.code;
}

// Rows built from this entry read SATA, for the fixed bus type 11, and show the serial with its
// padding.
TDeviceTable Disk(std::uint32_t n, std::string model, std::string fw, std::int64_t lba, std::int64_t sectorSize) {
    TDeviceTable entry;
    entry.DevicePath = "\\\\.\\PhysicalDrive" + std::to_string(n);
    entry.DeviceNumber = n;
    entry.IdentifyData.Model = std::move(model);
    entry.IdentifyData.FW = std::move(fw);
    entry.IdentifyData.SN = " S3Z9NB0K ";
    entry.IdentifyData.LBA = lba;
    entry.IdentifyData.SectorSize = sectorSize;
    entry.IdentifyData.BusType = 11;
    return entry;
}

TEST(FormatDriveTitle, TrimsModelAndFirmwareAndLeavesTheSerialOut) {
    TestApp t;
    DriveTable table;
    table[2] = Disk(2, " \tSamsung SSD 870 \x01", " 1B6Q ", 1953525168, 512);
    // Trimming takes off the tab and the control byte as well as spaces, but keeps the spaces
    // inside the model. 1953525168 sectors of 512 bytes make 1,000,204,886,016 bytes, shown as
    // 1000.2 GB.
    EXPECT_EQ(FormatDriveTitle(table, 2), "[2]  Samsung SSD 870    1B6Q    [1000.2 GB]");
}

TEST(FormatDriveTitle, ShowsImageEntriesWithNumberZero) {
    TestApp t;
    DriveTable table;
    table[3] = EmptyFileEntry();
    table[3].IdentifyData.Model = "IMAGE of Disk";
    table[3].IdentifyData.FW = "0000";
    table[3].IdentifyData.LBA = 2048;
    // The title opens with 0 although the entry sits at index 3. 2048 sectors of 512 bytes are
    // 1,048,576 bytes, and the third decimal of 1048.576 is cut off, not rounded.
    EXPECT_EQ(FormatDriveTitle(table, 3), "[0]  IMAGE of Disk    0000    [1048.57 KB]");
}

TEST(FormatDriveTitle, RefusesIndexesOutsideTheTable) {
    TestApp t;
    DriveTable table;
    EXPECT_THROW(FormatDriveTitle(table, 0), std::out_of_range);
    EXPECT_THROW(FormatDriveTitle(table, 17), std::out_of_range);
}

// Capacity is the sectors times the sector size the disk reports, so a disk with
// 4,096-byte sectors shows its real length, in the row and in the title alike.
TEST(EntryCapacity, CountsTheReportedSectorSize) {
    TestApp t;
    const std::int64_t length = 4000787030016;  // a 4 TB disk
    DriveTable table;
    table[1] = Disk(0, "WD", "01", length / 4096, 4096);
    table[2] = Disk(1, "WD", "01", length / 512, 512);
    for (std::int64_t i : {1, 2}) {
        EXPECT_EQ(EntryCapacityBytes(table[i].IdentifyData), length);
        EXPECT_EQ(DriveListRow(table[i])[5], "4000.78 GB");
        EXPECT_EQ(FormatDriveTitle(table, i).substr(FormatDriveTitle(table, i).rfind('[')), "[4000.78 GB]");
    }
    EXPECT_EQ(DriveListRow(table[1])[4], "976,754,646");
}

TEST(EntryCapacity, FallsBackTo512AndSaturates) {
    TIdentifyDeviceData data;
    data.LBA = 3;
    data.SectorSize = 0;
    EXPECT_EQ(EntryCapacityBytes(data), 1536);
    // A hundredth of the 64-bit maximum times 4096 is about 41 times too large, so the result must
    // stop at the maximum instead of wrapping.
    data.LBA = std::numeric_limits<std::int64_t>::max() / 100;
    data.SectorSize = 4096;
    EXPECT_EQ(EntryCapacityBytes(data), std::numeric_limits<std::int64_t>::max());
}

TEST(DriveListRow, DiskRows) {
    TestApp t;
    TDeviceTable disk = Disk(0, "  ST1000DM003 ", "CC43 ", 1953525168, 512);
    using Row = std::array<std::string, 6>;
    // Only the model is trimmed in a disk row; the firmware keeps its trailing space here, while
    // the title drops it.
    EXPECT_EQ(DriveListRow(disk), (Row{"SATA", "ST1000DM003", "CC43 ", " S3Z9NB0K ", "1,953,525,168", "1000.2 GB"}));

    disk.AssociatedPartitions = "C: D:";
    EXPECT_EQ(DriveListRow(disk)[1], "ST1000DM003 (C: D:)");
    disk.AssociatedPartitions = "/ /boot/efi";
    EXPECT_EQ(DriveListRow(disk)[1], "ST1000DM003 (/ /boot/efi)");

    // An empty disk is listed with a capacity of nothing.
    disk.IdentifyData.LBA = 0;
    EXPECT_EQ(DriveListRow(disk)[4], "0");
    EXPECT_EQ(DriveListRow(disk)[5], "0 字节");
}

TEST(DriveListRow, FileRows) {
    TestApp t;
    using Row = std::array<std::string, 6>;
    TDeviceTable file = EmptyFileEntry();
    // With no file chosen the model column holds a prompt and the sector count is blank, not 0 as
    // for an empty disk.
    EXPECT_EQ(DriveListRow(file), (Row{"文件", "双击打开文件", "", "", "", ""}));

    file.FilePath = "/home/me/disk.imgc";
    file.IdentifyData.Model = " IMAGE of X ";
    file.IdentifyData.FW = "FW";
    file.IdentifyData.SN = "SN";
    file.IdentifyData.LBA = 12345;
    file.IdentifyData.BusType = 200;
    file.FileSize = 6320640;
    // Bus type 200 is named 镜像, yet a file row reads 文件, and its model keeps the outer spaces a
    // disk row loses.
    EXPECT_EQ(DriveListRow(file), (Row{"文件", " IMAGE of X ", "FW", "SN", "12,345", "6320.64 KB"}));
}

}  // namespace
}  // namespace platix
