// What the file systems of a disk use: partition tables, used-block maps, and
// the partitions copied whole. The file-system cases make real file systems in
// plain files with the system's tools (skipped when one is missing), map them,
// zero everything the map leaves out in a copy, and check that the copy's file
// systems are clean and hold every file unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/device_io.h"
#ifdef __linux__
#include "support/loop_device.h"
#include "support/loop_mount.h"
#include "support/run_program.h"
#endif
#include "support/memory_backend.h"
#include "support/ntfs_dirty.h"
#include "support/temp_dir.h"
#include "fs/disk_usage.h"
#include "fs/file_system_map.h"
#include "fs/file_systems.h"
#include "fs/fs_texts.h"

namespace platix {
namespace {

TEST(PartitionUsageLine, SaysSizeUsedOrWhyWhole) {
    struct Case {
        PartitionUsage p;
        const char* line;
    };
    const Case cases[] = {
        {{2, 0, 1000000000, "ext4", "", 208000000, false, {}}, "分区 2: ext4, 1000 MB, 已用 208 MB"},
        {{1, 0, 1048576, "", "", 1048576, true, {WholeReason::UnknownFileSystem}},
         "分区 1: 未知, 1048.57 KB, 全部复制 (文件系统未知)"},
        {{3, 0, 16777216, "ntfs", "", 16777216, true, {}}, "分区 3: ntfs, 16.77 MB, 全部复制"},
        {{4, 0, 16777216, "btrfs", "", 16777216, true, {WholeReason::FreeSpaceNotRead, 0, 0, "btrfs"}},
         "分区 4: btrfs, 16.77 MB, 全部复制 (不读取 btrfs 的空闲空间)"},
    };
    for (const Case& c : cases) EXPECT_EQ(fs_texts::PartitionUsageLine(c.p), c.line);
}

// Every reason a partition is copied whole, and why a disk's use is unknown, in words.
TEST(FsTexts, SayEachReason) {
    const struct {
        WholeWhy why;
        const char* text;
    } whole[] = {
        {{}, ""},
        {{WholeReason::MountedWritable}, "分区已挂载为可写, 所用空间随时在变"},
        {{WholeReason::UnknownFileSystem}, "文件系统未知"},
        {{WholeReason::FreeSpaceNotRead, 0, 0, "xfs"}, "不读取 xfs 的空闲空间"},
        {{WholeReason::ExtCannotOpen, 0, 2133571347, "Bad magic number in super-block"},
         "ext 文件系统无法打开: Bad magic number in super-block"},
        {{WholeReason::ExtJournalNotReplayed}, "ext 文件系统的日志未回放 (正在使用或未正常卸载)"},
        {{WholeReason::ExtMarkedWithErrors}, "ext 文件系统标记有错误"},
        {{WholeReason::ExtNotCleanlyUnmounted}, "ext 文件系统未正常卸载"},
        {{WholeReason::ExtBitmapUnreadable, 0, 5, "Short read"}, "ext 块位图读取失败: Short read"},
        {{WholeReason::ExtGroupCountWrong, 1}, "块组 1 的空闲块计数与位图不符"},
        {{WholeReason::NtfsCannotOpen}, "NTFS 无法打开"},
        {{WholeReason::NtfsVolumeCannotOpen, 0, 22, "Invalid argument"}, "NTFS 卷无法打开: Invalid argument"},
        {{WholeReason::NtfsDirty}, "NTFS 卷标记为需要检查 (dirty)"},
        {{WholeReason::NtfsHibernated}, "NTFS 卷处于休眠或快速启动状态"},
        {{WholeReason::NtfsBitmapUnreadable}, "NTFS 簇位图读取失败"},
        {{WholeReason::FatBootSectorInvalid}, "FAT 引导扇区无效"},
        {{WholeReason::FatTableUnreadable}, "FAT 表读取失败"},
        {{WholeReason::SwapUnreadable}, "交换分区读取失败"},
        {{WholeReason::SwapHeaderInvalid}, "交换分区头无效"},
    };
    for (const auto& c : whole) EXPECT_EQ(fs_texts::WholeWhyText(c.why), c.text);
    EXPECT_EQ(fs_texts::UsageUnknownText({UsageUnknownReason::NoTable}), "没有可读的分区表");
    EXPECT_EQ(fs_texts::UsageUnknownText({UsageUnknownReason::TableOverlaps, 0, 3}),
              "分区表有误: 分区 3 与磁盘或其他分区重叠");
    EXPECT_EQ(fs_texts::UsageUnknownText({UsageUnknownReason::TableUnreadable, 1117}), "分区表读取失败: 无法纠正的错误");
}

TEST(MapDiskUsage, ABackendWithoutPartitionTablesKnowsNothing) {
    testing::MemoryBackend backend;
    ScopedDeviceBackend installed(backend);
    backend.AddDisk(0, 1 << 20);
    const Handle h = OpenDevice(PhysicalDrivePath(0), kGenericRead, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    ASSERT_NE(h, kInvalidHandle);
    DiskUsage usage;
    UsageUnknownWhy why;
    EXPECT_FALSE(MapDiskUsage(h, 1 << 20, 512, usage, why));
    EXPECT_EQ(why.Reason, UsageUnknownReason::NoTable);
    EXPECT_EQ(fs_texts::UsageUnknownText(why), "没有可读的分区表");
    EXPECT_TRUE(usage.Partitions.empty());
    CloseDevice(h);
}

// The FAT reader trusts nothing of a boot sector it cannot stand behind: such a
// partition is copied whole.
TEST(FileSystemMaps, AFatBootSectorInDoubtIsCopiedWhole) {
    // A FAT12 boot sector: 512-byte sectors, 4 per cluster, 4 reserved, 2 FATs of
    // 3 sectors, 512 root entries, 4,096 sectors (1,013 clusters, 1 KiB left after them).
    auto boot = [] {
        std::vector<std::uint8_t> b(4096, 0);
        b[11] = 0x00, b[12] = 0x02, b[13] = 4, b[14] = 4, b[16] = 2, b[17] = 0x00, b[18] = 0x02;
        b[19] = 0x00, b[20] = 0x10, b[22] = 3, b[510] = 0x55, b[511] = 0xAA;
        return b;
    };
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        bool whole;
    };
    const Case cases[] = {
        {"sound", 0, 0, false},
        {"no signature", 510, 0, true},
        {"sector size 256", 12, 0x01, true},
        {"3 sectors per cluster", 13, 3, true},
        {"no FAT", 16, 0, true},
        {"FAT too small for its clusters", 22, 1, true},
        {"larger than the partition", 20, 0xFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::MemoryBackend backend;
        ScopedDeviceBackend installed(backend);
        std::vector<std::uint8_t> data = boot();
        if (c.offset != 0) data[c.offset] = c.value;
        data.resize(4096 * 512);
        backend.AddFile("fat.img", data);
        const Handle h = OpenDevice("fat.img", kGenericRead, kShareRead, kOpenExisting, kNoFlags);
        ASSERT_NE(h, kInvalidHandle);
        PartitionReader reader(h, 0, static_cast<std::int64_t>(data.size()), 512);
        FileSystemMap map;
        EXPECT_TRUE(FileSystemNamed("vfat")->MapUsed(reader, map));
        EXPECT_EQ(map.InFull, c.whole);
        if (c.whole) {
            EXPECT_EQ(map.Why.Reason, WholeReason::FatBootSectorInvalid);
        } else {
            // Boot sector, FATs and root folder, and the sectors after the last
            // cluster; an empty FAT uses no cluster.
            ByteRanges expected;
            expected.Add(0, (4 + 2 * 3 + 32) * 512);
            expected.Add(4096 * 512 - 1024, 1024);
            EXPECT_EQ(map.Used, expected);
        }
        CloseDevice(h);
    }
}

#ifdef __linux__

const std::string kScript = std::string(PLATIX_TEST_SUPPORT_DIR) + "/usage_disk.sh";
constexpr int kToolMissing = 77;

int RunScript(const std::string& arguments) {
    const int status = std::system(("sh '" + kScript + "' " + arguments).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#define MAKE_OR_SKIP(arguments)                                               \
    do {                                                                      \
        const int made = RunScript(arguments);                                \
        if (made == kToolMissing) GTEST_SKIP() << "a file-system tool is missing"; \
        ASSERT_EQ(made, 0) << (arguments);                                    \
    } while (0)

// An open image file and its length. Opened as a copy opens its source, past the
// system's cache, where the file system allows it, so every read must be whole
// aligned sectors.
struct OpenFile {
    explicit OpenFile(const std::string& path) {
        handle = OpenDevice(path, kGenericRead, kShareRead | kShareWrite, kOpenExisting, kFileFlagNoBuffering);
        if (handle == kInvalidHandle)
            handle = OpenDevice(path, kGenericRead, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
        if (handle != kInvalidHandle) GetDeviceFileSize(handle, length);
    }
    ~OpenFile() {
        if (handle != kInvalidHandle) CloseDevice(handle);
    }
    Handle handle = kInvalidHandle;
    std::int64_t length = 0;
};

// `from` copied to `to` with every byte outside `used` zeroed, as a copy that
// leaves free space out would restore it onto a clean disk.
void CopyWithFreeSpaceZeroed(const std::string& from, const std::string& to, const ByteRanges& used,
                             std::int64_t length) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    std::fstream file(to, std::ios::in | std::ios::out | std::ios::binary);
    const std::vector<char> zeros(1 << 20, 0);
    const ByteRanges free = used.Complement(length);
    for (const ByteRange& r : free.Ranges()) {
        file.seekp(r.Start);
        for (std::int64_t done = 0; done < r.Length;) {
            const std::int64_t piece = std::min<std::int64_t>(r.Length - done, zeros.size());
            file.write(zeros.data(), piece);
            done += piece;
        }
    }
    ASSERT_TRUE(file.good());
}

// The map of the file system in `path` by the kind that answers to `name`.
FileSystemMap MapFile(const std::string& path, const char* name, std::int64_t& length) {
    OpenFile file(path);
    EXPECT_NE(file.handle, kInvalidHandle);
    length = file.length;
    PartitionReader reader(file.handle, 0, file.length, 512);
    FileSystemMap map;
    const FileSystem* fs = FileSystemNamed(name);
    EXPECT_NE(fs, nullptr) << name;
    if (fs != nullptr) {
        EXPECT_TRUE(fs->MapUsed(reader, map)) << name;
    }
    return map;
}

TEST(FileSystemMaps, KeepEveryFileAndLeaveFreeSpaceOut) {
    struct Case {
        const char* kind;
        const char* name;  // as the system's layout names it
    };
    const Case cases[] = {
        {"ext2", "ext2"},  {"ext4", "ext4"},  {"ext4-bigalloc", "ext4"}, {"ntfs", "ntfs"},
        {"fat12", "vfat"}, {"fat16", "vfat"}, {"fat32", "vfat"},         {"swap", "swap"},
        {"exfat", "exfat"},
    };
    std::string missing;  // kinds whose tools are missing here (exFAT's also wants root)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        testing::TempDir dir;
        const std::string fs = dir.File("fs.img"), files = dir.File("files"), copy = dir.File("copy.img");
        const int made = RunScript(std::string("fs ") + c.kind + " " + fs + " " + files);
        if (made == kToolMissing) {
            missing += std::string(" ") + c.kind;
            continue;
        }
        ASSERT_EQ(made, 0) << c.kind;
        std::int64_t length = 0;
        const FileSystemMap map = MapFile(fs, c.name, length);
        ASSERT_FALSE(map.InFull) << fs_texts::WholeWhyText(map.Why);
        if (std::string(c.kind) == "swap")
            EXPECT_EQ(map.Used, [] { ByteRanges header; header.Add(0, 4096); return header; }());
        else
            EXPECT_LT(map.Used.TotalBytes(), length * 3 / 4);
        CopyWithFreeSpaceZeroed(fs, copy, map.Used, length);
        EXPECT_EQ(RunScript(std::string("checkfs ") + c.kind + " " + copy + " " + files), 0);
    }
    if (!missing.empty()) GTEST_SKIP() << "tools missing for:" << missing;
}

TEST(MapDiskUsage, KeepsOutsideBytesAndWholeUnknownPartitions) {
    struct Expected {
        int number;
        std::int64_t firstSector, lastSector;
        const char* fileSystem;
        bool inFull;
    };
    struct Case {
        const char* table;
        std::vector<Expected> partitions;
        // Sector ranges outside the partitions, [first, end), that must be copied.
        std::vector<std::pair<std::int64_t, std::int64_t>> outside;
    };
    const Case cases[] = {
        {"gpt",
         {{1, 2048, 4095, "", true},
          {2, 4096, 36863, "ext4", false},
          {3, 36864, 69631, "ntfs", false},
          {4, 69632, 151551, "vfat", false},
          {5, 151552, 159743, "swap", false},
          {6, 159744, 163839, "", true}},
         // Protective MBR, GPT header and entries and the gap before the first
         // partition; unpartitioned space and the backup GPT at the end.
         {{0, 2048}, {163840, 172032}}},
        {"mbr",
         {{1, 2048, 34815, "ext4", false}, {5, 36864, 69631, "vfat", false}, {6, 71680, 79871, "swap", false}},
         // MBR and gap; the extended partition's boot records and its unused end.
         {{0, 2048}, {34816, 36864}, {69632, 71680}, {79872, 81920}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        testing::TempDir dir;
        MAKE_OR_SKIP("disk " + dir.Path() + " " + c.table);
        const std::string disk = dir.File("disk.img");
        OpenFile file(disk);
        ASSERT_NE(file.handle, kInvalidHandle);
        DiskUsage usage;
        UsageUnknownWhy why;
        ASSERT_TRUE(MapDiskUsage(file.handle, file.length, 512, usage, why)) << fs_texts::UsageUnknownText(why);

        ASSERT_EQ(usage.Partitions.size(), c.partitions.size());
        for (std::size_t i = 0; i < c.partitions.size(); ++i) {
            const PartitionUsage& p = usage.Partitions[i];
            const Expected& e = c.partitions[i];
            SCOPED_TRACE(fs_texts::PartitionUsageLine(p));
            EXPECT_EQ(p.Number, e.number);
            EXPECT_EQ(p.Start, e.firstSector * 512);
            EXPECT_EQ(p.Length, (e.lastSector - e.firstSector + 1) * 512);
            EXPECT_EQ(p.FileSystem, e.fileSystem);
            EXPECT_EQ(p.CopiedInFull, e.inFull);
            EXPECT_EQ(p.UsedBytes, usage.Used.Clip(p.Start, p.Length).TotalBytes());
            if (e.inFull) {
                EXPECT_EQ(p.Why.Reason, WholeReason::UnknownFileSystem);
            } else {
                EXPECT_LT(p.UsedBytes, p.Length / 2);
            }
        }
        for (const auto& [first, end] : c.outside) EXPECT_TRUE(usage.Used.Covers(first * 512, (end - first) * 512)) << first;
        EXPECT_EQ(file.length, c.outside.back().second * 512);

        const std::string copy = dir.File("copy.img");
        CopyWithFreeSpaceZeroed(disk, copy, usage.Used, file.length);
        EXPECT_EQ(RunScript("checkdisk " + dir.Path() + " " + copy), 0);
    }
}

// A disk that only a reader gives (an image's disk) is read through a sparse copy
// of the few areas a table and its file systems are found in: the same layout as
// the file itself gives, from a small part of it. A range that cannot be read
// leaves what lies there unknown and the rest as it is.
TEST(ReadDiskLayoutOf, FindsTheFilesLayoutFromAFewAreas) {
    for (const char* table : {"gpt", "mbr"}) {
        SCOPED_TRACE(table);
        testing::TempDir dir;
        MAKE_OR_SKIP(std::string("disk ") + dir.Path() + " " + table);
        OpenFile file(dir.File("disk.img"));
        ASSERT_NE(file.handle, kInvalidHandle);
        DiskLayout expected;
        ASSERT_TRUE(ReadDiskLayout(file.handle, 512, expected));

        std::ifstream in(dir.File("disk.img"), std::ios::binary);
        std::int64_t asked = 0;
        ByteRange failing{};
        const DiskBytesReader read = [&](std::int64_t offset, void* data, std::int64_t count) {
            asked += count;
            in.clear();
            in.seekg(offset);
            in.read(static_cast<char*>(data), count);
            if (failing.Length == 0 || offset >= failing.End() || offset + count <= failing.Start) return in.good();
            std::fill_n(static_cast<char*>(data), count, '\0');
            return false;
        };
        DiskLayout layout;
        ASSERT_TRUE(ReadDiskLayoutOf(read, file.length, 512, layout));
        EXPECT_EQ(layout.Table, expected.Table);
        ASSERT_EQ(layout.Partitions.size(), expected.Partitions.size());
        for (std::size_t i = 0; i < layout.Partitions.size(); ++i) {
            const DiskPartition& p = layout.Partitions[i];
            const DiskPartition& e = expected.Partitions[i];
            EXPECT_EQ(p.Number, e.Number);
            EXPECT_EQ(p.Start, e.Start);
            EXPECT_EQ(p.Length, e.Length);
            EXPECT_EQ(p.FileSystem, e.FileSystem) << p.Number;
            EXPECT_EQ(p.Label, e.Label) << p.Number;
        }
        EXPECT_LT(asked, file.length / 4);

        // The first partition with a file system, unreadable: only its kind is lost.
        std::size_t lost = 0;
        while (expected.Partitions[lost].FileSystem.empty()) ++lost;
        failing = {expected.Partitions[lost].Start, 4096};
        ASSERT_TRUE(ReadDiskLayoutOf(read, file.length, 512, layout));
        ASSERT_EQ(layout.Partitions.size(), expected.Partitions.size());
        for (std::size_t i = 0; i < layout.Partitions.size(); ++i)
            EXPECT_EQ(layout.Partitions[i].FileSystem, i == lost ? "" : expected.Partitions[i].FileSystem);
    }
}

TEST(MapDiskUsage, AFileWithoutPartitionTableKnowsNothing) {
    testing::TempDir dir;
    std::ofstream(dir.File("blank.img")) << std::string(1 << 20, '\0');
    OpenFile file(dir.File("blank.img"));
    DiskUsage usage;
    UsageUnknownWhy why;
    EXPECT_FALSE(MapDiskUsage(file.handle, file.length, 512, usage, why));
    EXPECT_EQ(why.Reason, UsageUnknownReason::NoTable);
}

// A partition whose file system does not open is copied whole, and says why.
TEST(FileSystemMaps, AFileSystemThatDoesNotOpenIsCopiedWhole) {
    struct Case {
        const char* name;
        WholeReason reason;
        const char* why;  // its start
    };
    const Case cases[] = {
        {"ext4", WholeReason::ExtCannotOpen, "ext 文件系统无法打开: Bad magic number in super-block"},
        {"ntfs", WholeReason::NtfsVolumeCannotOpen, "NTFS 卷无法打开: "},
        {"vfat", WholeReason::FatBootSectorInvalid, "FAT 引导扇区无效"},
        {"swap", WholeReason::SwapHeaderInvalid, "交换分区头无效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testing::MemoryBackend backend;
        ScopedDeviceBackend installed(backend);
        backend.AddFile("zeros.img", std::vector<std::uint8_t>(1 << 20, 0));
        const Handle h = OpenDevice("zeros.img", kGenericRead, kShareRead, kOpenExisting, kNoFlags);
        ASSERT_NE(h, kInvalidHandle);
        PartitionReader reader(h, 0, 1 << 20, 512);
        FileSystemMap map;
        EXPECT_TRUE(FileSystemNamed(c.name)->MapUsed(reader, map));
        EXPECT_TRUE(map.InFull);
        EXPECT_EQ(map.Why.Reason, c.reason);
        const std::string text = fs_texts::WholeWhyText(map.Why);
        EXPECT_EQ(text.rfind(c.why, 0), 0u) << text;
        EXPECT_TRUE(map.Used.Empty());
        CloseDevice(h);
    }
}

TEST(FileSystemMaps, AGroupWhoseFreeCountDisagreesIsCopiedWhole) {
    testing::TempDir dir;
    const std::string fs = dir.File("fs.img");
    MAKE_OR_SKIP("fs ext4 " + fs + " " + dir.File("files"));
    ASSERT_EQ(std::system(("debugfs -w -R 'set_bg 1 free_blocks_count 7' " + fs + " >/dev/null 2>&1").c_str()), 0);
    std::int64_t length = 0;
    const FileSystemMap map = MapFile(fs, "ext4", length);
    EXPECT_TRUE(map.InFull);
    EXPECT_EQ(map.Why, (WholeWhy{WholeReason::ExtGroupCountWrong, 1}));
    EXPECT_EQ(fs_texts::WholeWhyText(map.Why), "块组 1 的空闲块计数与位图不符");
}

TEST(FileSystemMaps, ADirtyNtfsIsCopiedWhole) {
    testing::TempDir dir;
    const std::string fs = dir.File("fs.img");
    MAKE_OR_SKIP("fs ntfs " + fs + " " + dir.File("files"));
    testing::MarkNtfsDirty(fs);
    std::int64_t length = 0;
    const FileSystemMap map = MapFile(fs, "ntfs", length);
    EXPECT_TRUE(map.InFull);
    EXPECT_EQ(map.Why.Reason, WholeReason::NtfsDirty);
}

// On a loop disk: blkid reads the block device, and a partition mounted writable
// is copied whole, as what it uses may change during the copy.
TEST(MapDiskUsage, APartitionMountedWritableIsCopiedWhole) {
    testing::TempDir dir;
    MAKE_OR_SKIP("disk " + dir.Path());
    testing::LoopDevice loop(dir.File("disk.img"));
    if (!loop.Attached()) GTEST_SKIP() << "needs root and a free loop device";
    testing::PartitionsAdded partitions(loop.Path());
    ASSERT_TRUE(partitions.Added());
    testing::SettleDevices();
    std::filesystem::create_directory(dir.File("mnt"));

    auto ext4 = [&] {
        OpenFile disk(loop.Path());
        EXPECT_NE(disk.handle, kInvalidHandle);
        DiskUsage usage;
        UsageUnknownWhy why;
        EXPECT_TRUE(MapDiskUsage(disk.handle, disk.length, 512, usage, why)) << fs_texts::UsageUnknownText(why);
        return usage.Partitions.size() == 6 ? usage.Partitions[1] : PartitionUsage{};
    };
    {
        testing::MountGuard mount(loop.Path() + "p2", dir.File("mnt"));
        ASSERT_TRUE(mount.Mounted());
        const PartitionUsage mounted = ext4();
        EXPECT_EQ(mounted.FileSystem, "ext4");
        EXPECT_TRUE(mounted.CopiedInFull);
        EXPECT_EQ(mounted.Why.Reason, WholeReason::MountedWritable);
        EXPECT_NE(fs_texts::PartitionUsageLine(mounted).find("全部复制 (分区已挂载为可写, 所用空间随时在变)"),
                  std::string::npos);
    }
    const PartitionUsage unmounted = ext4();
    EXPECT_FALSE(unmounted.CopiedInFull) << fs_texts::WholeWhyText(unmounted.Why);
    EXPECT_LT(unmounted.UsedBytes, unmounted.Length / 2);
}

// A GPT disk whose one partition holds a volume cryptsetup made: libblkid's name
// for it finds the LUKS kind, and the partition is copied whole saying so.
TEST(MapDiskUsage, AnEncryptedPartitionIsCopiedWholeSayingSo) {
    if (!testing::HasProgram("cryptsetup") || !testing::HasProgram("sgdisk"))
        GTEST_SKIP() << "cryptsetup or sgdisk is missing";
    for (const char* type : {"luks1", "luks2"}) {
        SCOPED_TRACE(type);
        testing::TempDir dir;
        const std::string disk = dir.File("disk.img"), volume = dir.File("volume.img"), key = dir.File("key");
        std::ofstream(disk).close();
        std::filesystem::resize_file(disk, 40 << 20);
        const std::int64_t first = 2048, last = (40 << 20) / 512 - 34;
        ASSERT_EQ(testing::RunProgram({"sgdisk", "-n", "1:2048:" + std::to_string(last), "-t", "1:8309", disk}).code,
                  0);
        std::ofstream(key) << "platix test key";
        std::ofstream(volume).close();
        std::filesystem::resize_file(volume, static_cast<std::uintmax_t>((last - first + 1) * 512));
        const testing::ProgramRun made =
            testing::RunProgram({"cryptsetup", "luksFormat", "--type", type, "-q", "--pbkdf", "pbkdf2",
                                 "--pbkdf-force-iterations", "1000", "--key-file", key, volume});
        ASSERT_EQ(made.code, 0) << made.err;
        {
            std::ifstream in(volume, std::ios::binary);
            std::fstream out(disk, std::ios::in | std::ios::out | std::ios::binary);
            out.seekp(first * 512);
            out << in.rdbuf();
            ASSERT_TRUE(out.good());
        }
        OpenFile file(disk);
        ASSERT_NE(file.handle, kInvalidHandle);
        DiskUsage usage;
        UsageUnknownWhy why;
        ASSERT_TRUE(MapDiskUsage(file.handle, file.length, 512, usage, why)) << fs_texts::UsageUnknownText(why);
        ASSERT_EQ(usage.Partitions.size(), 1u);
        const PartitionUsage& p = usage.Partitions[0];
        EXPECT_EQ(p.FileSystem, "crypto_LUKS");
        EXPECT_TRUE(p.CopiedInFull);
        const std::string version = std::string("LUKS") + type[4];
        EXPECT_EQ(p.Why, (WholeWhy{WholeReason::Encrypted, 0, 0, version}));
        EXPECT_EQ(fs_texts::PartitionUsageLine(p), "分区 1: " + version + " 加密, 40.87 MB, 全部复制");
    }
}

#endif  // __linux__

}  // namespace
}  // namespace platix
