// The Windows answers about disks and volumes, read from buffers laid out as the
// system lays them out: partition tables, volume names and cluster bitmaps. Pure
// functions, tested on every system; under Wine the real calls answer nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/win32_disk_answers.h"
#include "device/win32_layouts.h"

namespace platix::win32 {
namespace {

template <typename T>
void Put(std::vector<std::uint8_t>& buffer, std::size_t at, T value) {
    std::memcpy(buffer.data() + at, &value, sizeof value);
}

struct Entry {
    std::int64_t start, length;
    std::uint32_t number;  // GPT
    std::uint8_t type;     // MBR
};

std::vector<std::uint8_t> DriveLayout(std::uint32_t style, const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> buffer(drive_layout::kEntries + entries.size() * drive_layout::kEntrySize);
    Put(buffer, drive_layout::kPartitionStyle, style);
    Put(buffer, drive_layout::kPartitionCount, static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = drive_layout::kEntries + i * drive_layout::kEntrySize;
        Put(buffer, at, style);
        Put(buffer, at + drive_layout::kStartingOffset, entries[i].start);
        Put(buffer, at + drive_layout::kPartitionLength, entries[i].length);
        Put(buffer, at + drive_layout::kPartitionNumber, entries[i].number);
        if (style == drive_layout::kStyleMbr) buffer[at + drive_layout::kMbrType] = entries[i].type;
    }
    return buffer;
}

constexpr std::int64_t kMiB = 1 << 20;

TEST(DriveLayoutAnswer, GptPartitionsByStartWithTheirNumbers) {
    const auto buffer = DriveLayout(drive_layout::kStyleGpt,
                                    {{3 * kMiB, 5 * kMiB, 2, 0}, {kMiB, 2 * kMiB, 1, 0}, {9 * kMiB, 0, 3, 0}});
    DiskLayout layout;
    ASSERT_TRUE(ReadDriveLayoutAnswer(buffer.data(), buffer.size(), layout));
    EXPECT_EQ(layout.Table, "gpt");
    ASSERT_EQ(layout.Partitions.size(), 2u);  // the empty one left out
    EXPECT_EQ(layout.Partitions[0].Number, 1);
    EXPECT_EQ(layout.Partitions[0].Start, kMiB);
    EXPECT_EQ(layout.Partitions[0].Length, 2 * kMiB);
    EXPECT_EQ(layout.Partitions[1].Number, 2);
    EXPECT_EQ(layout.Partitions[1].Start, 3 * kMiB);
    EXPECT_EQ(layout.Partitions[1].Length, 5 * kMiB);
}

// Four slots, then four entries per extended boot record: a logical partition and
// the link to the next. Logical partitions are numbered from 5 in chain order.
TEST(DriveLayoutAnswer, MbrSlotsAndLogicalPartitionsWithoutContainers) {
    const auto buffer = DriveLayout(drive_layout::kStyleMbr, {{kMiB, 16 * kMiB, 0, 0x07},
                                                              {17 * kMiB, 40 * kMiB, 0, 0x0F},
                                                              {0, 0, 0, 0},
                                                              {60 * kMiB, 4 * kMiB, 0, 0x83},
                                                              {18 * kMiB, 16 * kMiB, 0, 0x0C},
                                                              {35 * kMiB, 10 * kMiB, 0, 0x05},
                                                              {0, 0, 0, 0},
                                                              {0, 0, 0, 0},
                                                              {36 * kMiB, 8 * kMiB, 0, 0x82},
                                                              {0, 0, 0, 0},
                                                              {0, 0, 0, 0},
                                                              {0, 0, 0, 0}});
    DiskLayout layout;
    ASSERT_TRUE(ReadDriveLayoutAnswer(buffer.data(), buffer.size(), layout));
    EXPECT_EQ(layout.Table, "dos");
    const std::vector<std::pair<int, std::int64_t>> expected = {{1, kMiB}, {5, 18 * kMiB}, {6, 36 * kMiB}, {4, 60 * kMiB}};
    ASSERT_EQ(layout.Partitions.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(layout.Partitions[i].Number, expected[i].first);
        EXPECT_EQ(layout.Partitions[i].Start, expected[i].second);
    }
}

TEST(DriveLayoutAnswer, NoTableOrABrokenAnswerIsNone) {
    DiskLayout layout;
    const auto raw = DriveLayout(drive_layout::kStyleRaw, {});
    EXPECT_FALSE(ReadDriveLayoutAnswer(raw.data(), raw.size(), layout));
    auto cut = DriveLayout(drive_layout::kStyleGpt, {{kMiB, kMiB, 1, 0}, {2 * kMiB, kMiB, 2, 0}});
    cut.resize(cut.size() - 1);
    EXPECT_FALSE(ReadDriveLayoutAnswer(cut.data(), cut.size(), layout));
    EXPECT_FALSE(ReadDriveLayoutAnswer(cut.data(), 20, layout));
}

TEST(FileSystemNames, VolumeNamesAsLinuxNamesThem) {
    EXPECT_EQ(FileSystemOfVolumeName("NTFS"), "ntfs");
    EXPECT_EQ(FileSystemOfVolumeName("FAT32"), "vfat");
    EXPECT_EQ(FileSystemOfVolumeName("FAT"), "vfat");
    EXPECT_EQ(FileSystemOfVolumeName("exFAT"), "exfat");
}

std::vector<std::uint8_t> Bitmap(std::int64_t startingLcn, std::int64_t clusters, std::vector<std::uint8_t> bits) {
    std::vector<std::uint8_t> buffer(volume_bitmap::kBuffer + bits.size());
    Put(buffer, volume_bitmap::kStartingLcn, startingLcn);
    Put(buffer, volume_bitmap::kBitmapSize, clusters);
    for (std::size_t i = 0; i < bits.size(); ++i) buffer[volume_bitmap::kBuffer + i] = bits[i];
    return buffer;
}

// Clusters 16-35 (the answer starts at cluster 16 and ends in the middle of its
// third byte, whose high bits are not the volume's), 4 KiB each, on a volume that
// starts 1 MiB into the disk.
TEST(VolumeBitmapAnswer, UsedClustersAsDiskRanges) {
    const auto answer = Bitmap(16, 20, {0x06, 0xFF, 0xF3});
    ByteRanges used;
    std::int64_t next = 0, clusters = 0;
    ASSERT_TRUE(AddVolumeBitmapAnswer(answer.data(), answer.size(), 4096, kMiB, used, next, clusters));
    ByteRanges expected;
    expected.Add(kMiB + 17 * 4096, 2 * 4096);   // clusters 17, 18
    expected.Add(kMiB + 24 * 4096, 10 * 4096);  // 24-31 and 32, 33
    EXPECT_EQ(used, expected);
    EXPECT_EQ(next, 36);
    EXPECT_EQ(clusters, 36);
}

// A bitmap larger than the answer's buffer comes in parts (ERROR_MORE_DATA): each
// part says where the next starts, and runs across parts join.
TEST(VolumeBitmapAnswer, APartialAnswerSaysWhereTheNextStarts) {
    ByteRanges used;
    std::int64_t next = 0, clusters = 0;
    const auto first = Bitmap(0, 20, {0x00, 0x80});
    ASSERT_TRUE(AddVolumeBitmapAnswer(first.data(), first.size(), 512, 0, used, next, clusters));
    EXPECT_EQ(next, 16);
    EXPECT_EQ(clusters, 20);
    const auto second = Bitmap(16, 4, {0x01});
    ASSERT_TRUE(AddVolumeBitmapAnswer(second.data(), second.size(), 512, 0, used, next, clusters));
    EXPECT_EQ(next, 20);
    ByteRanges expected;
    expected.Add(15 * 512, 2 * 512);
    EXPECT_EQ(used, expected);

    const auto shortAnswer = Bitmap(0, 8, {});
    EXPECT_FALSE(AddVolumeBitmapAnswer(shortAnswer.data(), 10, 512, 0, used, next, clusters));
    EXPECT_FALSE(AddVolumeBitmapAnswer(shortAnswer.data(), shortAnswer.size(), 0, 0, used, next, clusters));
}

}  // namespace
}  // namespace platix::win32
