// The exFAT map on a small volume built in memory: what a sound one uses, and a
// damaged or dirty one copied whole with its reason, never read past its bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fs/file_systems.h"
#include "fs/fs_texts.h"
#include "support/memory_backend.h"

namespace platix {
namespace {

// 512-byte sectors and clusters: the boot regions, one FAT at sector 24 (8
// sectors), the heap at sector 32 with 64 clusters. The bitmap is cluster 2, the
// up-case table 3, the root folder 4, and one file takes clusters 10 and 11.
constexpr std::int64_t kSector = 512;
constexpr std::int64_t kVolumeBytes = 96 * kSector;
constexpr std::size_t kFat = 24 * kSector;
constexpr std::size_t kHeap = 32 * kSector;

std::size_t ClusterAt(std::uint32_t cluster) { return kHeap + (cluster - 2) * kSector; }
constexpr std::size_t kRoot = kHeap + 2 * kSector;
constexpr std::size_t kBitmapEntry = kRoot + 32, kUpcaseEntry = kRoot + 64;

void Put(std::vector<std::uint8_t>& v, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) v[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> Volume() {
    std::vector<std::uint8_t> v(kVolumeBytes, 0xA5);  // stale bytes everywhere
    std::fill(v.begin(), v.begin() + kSector, 0);
    std::copy_n("EXFAT   ", 8, v.begin() + 3);
    Put(v, 0x48, 96, 8);    // VolumeLength
    Put(v, 0x50, 24, 4);    // FatOffset
    Put(v, 0x54, 8, 4);     // FatLength
    Put(v, 0x58, 32, 4);    // ClusterHeapOffset
    Put(v, 0x5C, 64, 4);    // ClusterCount
    Put(v, 0x60, 4, 4);     // FirstClusterOfRootDirectory
    Put(v, 0x6A, 0, 2);     // VolumeFlags
    v[0x6C] = 9, v[0x6D] = 0, v[0x6E] = 1;
    v[510] = 0x55, v[511] = 0xAA;
    std::fill_n(v.begin() + kFat, 8 * kSector, 0);
    Put(v, kFat, 0xFFFFFFF8, 4);
    Put(v, kFat + 4, 0xFFFFFFFF, 4);
    for (std::size_t c : {2, 3, 4, 11}) Put(v, kFat + c * 4, 0xFFFFFFFF, 4);
    Put(v, kFat + 10 * 4, 11, 4);
    // The root folder: a volume label, the bitmap, the up-case table, its end.
    std::fill_n(v.begin() + kRoot, kSector, 0);
    v[kRoot] = 0x83;
    v[kBitmapEntry] = 0x81;
    Put(v, kBitmapEntry + 20, 2, 4);
    Put(v, kBitmapEntry + 24, 8, 8);
    v[kUpcaseEntry] = 0x82;
    Put(v, kUpcaseEntry + 20, 3, 4);
    Put(v, kUpcaseEntry + 24, 100, 8);
    // The bitmap: clusters 2-4 and 10-11 (bits 0-2 and 8-9).
    std::fill_n(v.begin() + ClusterAt(2), kSector, 0);
    v[ClusterAt(2)] = 0x07, v[ClusterAt(2) + 1] = 0x03;
    return v;
}

FileSystemMap Map(const std::vector<std::uint8_t>& data, std::int64_t length) {
    testing::MemoryBackend backend;
    ScopedDeviceBackend installed(backend);
    backend.AddFile("exfat.img", data);
    const Handle h = OpenDevice("exfat.img", kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    EXPECT_NE(h, kInvalidHandle);
    PartitionReader reader(h, 0, length, 512);
    FileSystemMap map;
    EXPECT_TRUE(FileSystemNamed("exfat")->MapUsed(reader, map));
    CloseDevice(h);
    return map;
}

TEST(ExfatMap, UsesTheBootRegionsTheFatAndWhatTheBitmapMarks) {
    ByteRanges expected;
    expected.Add(0, 32 * kSector);                  // boot region, backup, FAT
    expected.Add(ClusterAt(2), 3 * kSector);        // bitmap, up-case table, root folder
    expected.Add(ClusterAt(10), 2 * kSector);       // the file
    FileSystemMap map = Map(Volume(), kVolumeBytes);
    ASSERT_FALSE(map.InFull) << fs_texts::WholeWhyText(map.Why);
    EXPECT_EQ(map.Used, expected);

    // A partition longer than the volume keeps what follows the heap; a second
    // root cluster chained in the FAT and a bitmap in two pieces are followed.
    std::vector<std::uint8_t> v = Volume();
    v.resize(kVolumeBytes + 4096, 0x5A);
    Put(v, kFat + 4 * 4, 20, 4);                    // root: 4 -> 20
    Put(v, kFat + 20 * 4, 0xFFFFFFFF, 4);
    std::fill_n(v.begin() + ClusterAt(20), kSector, 0);
    v[ClusterAt(20) + 64] = 0x81;                   // an unused entry after a full first cluster...
    std::fill_n(v.begin() + kRoot + 96, kSector - 96, 0x05);  // ...of other entries
    Put(v, kBitmapEntry + 24, 600, 8);              // bitmap: 2 -> 30
    Put(v, kFat + 2 * 4, 30, 4);
    Put(v, kFat + 30 * 4, 0xFFFFFFFF, 4);
    map = Map(v, static_cast<std::int64_t>(v.size()));
    ASSERT_FALSE(map.InFull) << fs_texts::WholeWhyText(map.Why);
    expected.Add(ClusterAt(20), kSector);
    expected.Add(ClusterAt(30), kSector);
    expected.Add(kVolumeBytes, 4096);
    EXPECT_EQ(map.Used, expected);
}

struct Patch {
    std::size_t at;
    std::uint64_t value;
    int bytes;
};

// The root folder's first cluster full of entries (no end entry), and one more patch.
std::vector<Patch> FullRoot(Patch more) {
    std::vector<Patch> patches{more};
    for (std::size_t e = 3; e < kSector / 32; ++e) patches.push_back({kRoot + e * 32, 0x05, 1});
    return patches;
}

TEST(ExfatMap, DamageOrADirtyVolumeCopiesItWhole) {
    struct Case {
        const char* what;
        std::vector<Patch> patches;
        WholeWhy why;
        const char* text;
    };
    const Case cases[] = {
        {"dirty", {{0x6A, 2, 2}}, {WholeReason::ExfatNotCleanlyUnmounted}, "exFAT 文件系统未正常卸载"},
        {"no signature", {{510, 0, 1}}, {WholeReason::ExfatBootSectorInvalid}, "exFAT 引导扇区无效"},
        {"sectors of 256 B", {{0x6C, 8, 1}}, {WholeReason::ExfatBootSectorInvalid}, nullptr},
        {"clusters past 32 MiB", {{0x6D, 17, 1}}, {WholeReason::ExfatBootSectorInvalid}, nullptr},
        {"more clusters than the partition", {{0x5C, 0xFFFFFFF0, 4}}, {WholeReason::ExfatBootSectorInvalid}, nullptr},
        {"the FAT reaching into the heap", {{0x54, 9, 4}}, {WholeReason::ExfatBootSectorInvalid}, nullptr},
        {"the FAT inside the boot regions", {{0x50, 8, 4}}, {WholeReason::ExfatBootSectorInvalid}, nullptr},
        {"the active FAT missing", {{0x6A, 1, 2}}, {WholeReason::ExfatBootSectorInvalid}, nullptr},
        {"three FATs", {{0x6E, 3, 1}}, {WholeReason::ExfatBootSectorInvalid}, nullptr},
        {"root outside the heap", {{0x60, 66, 4}}, {WholeReason::ExfatBootSectorInvalid}, nullptr},
        {"root chain loops", FullRoot({kFat + 16, 4, 4}), {WholeReason::ExfatChainBroken, 4},
         "exFAT 文件系统已损坏: 簇 4 起的簇链无效"},
        {"root chain leaves the heap", FullRoot({kFat + 16, 70, 4}), {WholeReason::ExfatChainBroken, 4}, nullptr},
        {"no bitmap", {{kBitmapEntry, 0x01, 1}}, {WholeReason::ExfatNoBitmap},
         "exFAT 文件系统已损坏: 根目录中没有分配位图"},
        {"the root folder ends first", {{kRoot + 32, 0, 1}}, {WholeReason::ExfatNoBitmap}, nullptr},
        {"no up-case table", {{kUpcaseEntry, 0x02, 1}}, {WholeReason::ExfatNoUpcaseTable},
         "exFAT 文件系统已损坏: 根目录中没有大写表"},
        {"bitmap too short", {{kBitmapEntry + 24, 7, 8}}, {WholeReason::ExfatBitmapInvalid},
         "exFAT 文件系统已损坏: 分配位图的大小或位置无效"},
        {"bitmap longer than the heap", {{kBitmapEntry + 24, 0xFFFFFFFFFFFFFFFF, 8}},
         {WholeReason::ExfatBitmapInvalid}, nullptr},
        {"bitmap at cluster 0", {{kBitmapEntry + 20, 0, 4}}, {WholeReason::ExfatBitmapInvalid}, nullptr},
        {"bitmap chain ends too soon", {{kBitmapEntry + 24, 1024, 8}}, {WholeReason::ExfatChainBroken, 2}, nullptr},
        {"up-case table past the heap", {{kUpcaseEntry + 20, 66, 4}}, {WholeReason::ExfatUpcaseInvalid},
         "exFAT 文件系统已损坏: 大写表的大小或位置无效"},
        {"up-case table empty", {{kUpcaseEntry + 24, 0, 8}}, {WholeReason::ExfatUpcaseInvalid}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> v = Volume();
        for (const Patch& p : c.patches) Put(v, p.at, p.value, p.bytes);
        const FileSystemMap map = Map(v, kVolumeBytes);
        EXPECT_TRUE(map.InFull);
        EXPECT_EQ(map.Why, c.why);
        EXPECT_TRUE(map.Used.Empty());
        if (c.text != nullptr) {
            EXPECT_EQ(fs_texts::WholeWhyText(map.Why), c.text);
        }
    }
    // Too short to hold a boot sector, and a volume that cannot be read.
    EXPECT_EQ(Map(Volume(), 300).Why.Reason, WholeReason::ExfatBootSectorInvalid);
    testing::MemoryBackend backend;
    ScopedDeviceBackend installed(backend);
    backend.AddFile("exfat.img", Volume()).faults.push_back({testing::Op::Read, kHeap, kVolumeBytes});
    const Handle h = OpenDevice("exfat.img", kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    PartitionReader reader(h, 0, kVolumeBytes, 512);
    FileSystemMap map;
    EXPECT_TRUE(FileSystemNamed("exfat")->MapUsed(reader, map));
    EXPECT_EQ(map.Why.Reason, WholeReason::ExfatUnreadable);
    EXPECT_EQ(fs_texts::WholeWhyText(map.Why), "exFAT 文件系统读取失败");
    CloseDevice(h);
}

}  // namespace
}  // namespace platix
