// As root on loop disks: a GPT disk with ext4 and NTFS restored onto disks of other
// sizes by platix-cli. The table stays valid, --grow fills a larger disk, a smaller
// disk is taken when the partitions fit and refused untouched when they do not, and
// --new-ids gives new identities. Every file is compared with its original.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/device_io.h"
#include "device/error_text.h"
#include "support/file_text.h"
#include "support/loop_device.h"
#include "support/run_program.h"
#include "support/stale_partitions.h"
#include "support/temp_dir.h"
#include "table/disk_table.h"

namespace platix::testing {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
// Two partitions of 16 MiB from sector 2048: what they and the backup GPT need.
constexpr std::int64_t kSourceMiB = 40;
constexpr std::int64_t kNeededBytes = (67584 + 33) * 512;

ProgramRun Cli(std::vector<std::string> args) {
    args.insert(args.begin(), PLATIX_CLI_PATH);
    return RunProgram(args);
}

std::string Script() { return std::string(PLATIX_TEST_SUPPORT_DIR) + "/usage_disk.sh"; }

DiskTable TableOf(const std::string& path, std::uint32_t sectorSize = 512) {
    DiskTable table;
    const Handle h = OpenDevice(path, kGenericRead, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    std::int64_t size = 0;
    TableFailure why;
    if (h != kInvalidHandle && GetDeviceFileSize(h, size)) ReadDiskTable(h, sectorSize, size, table, why);
    if (h != kInvalidHandle) CloseDevice(h);
    return table;
}

class CliSizes : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for loop disks";
        for (const char* tool : {"sgdisk", "mkfs.ext4", "debugfs", "mkntfs", "ntfscp", "ntfscat", "ntfsfix", "e2fsck",
                                 "resize2fs", "ntfsresize", "tune2fs", "ntfslabel", "blkid", "dumpe2fs"})
            if (!HasProgram(tool)) GTEST_SKIP() << "needs " << tool;
    }

    std::string File(const std::string& name) const { return dir_.File(name); }

    // source.img: a GPT disk of 40 MiB, partition 1 `first`, partition 2 `second`.
    void MakeSource(const std::string& first, const std::string& second) {
        kinds_ = {first, second};
        for (int n = 1; n <= 2; ++n)
            ASSERT_EQ(RunProgram({"sh", Script(), "fs", kinds_[n - 1], File("p" + std::to_string(n) + ".img"),
                                  File("files")})
                          .code,
                      0);
        std::filesystem::resize_file((std::ofstream(File("source.img")).close(), File("source.img")),
                                     kSourceMiB * kMiB);
        ASSERT_EQ(RunProgram({"sgdisk", "-n", "1:2048:34815", "-t", "1:8300", "-n", "2:34816:67583", "-t", "2:0700",
                              File("source.img")})
                      .code,
                  0);
        for (int n = 1; n <= 2; ++n)
            ASSERT_EQ(RunProgram({"dd", "if=" + File("p" + std::to_string(n) + ".img"), "of=" + File("source.img"),
                                  "bs=512", "seek=" + std::to_string(n == 1 ? 2048 : 34816), "conv=notrunc",
                                  "status=none"})
                          .code,
                      0);
    }

    // The target disk's file of `mib` MiB, over a pattern a copy must not leave behind.
    std::string MakeTargetFile(std::int64_t mib) {
        const std::string path = File("target.raw");
        std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(mib * kMiB), '\x5A');
        return path;
    }

    // The table of `image` is sound to sgdisk, and each partition's file system is
    // clean and holds every file as it was.
    void ExpectSoundDisk(const std::string& image) {
        const ProgramRun verified = RunProgram({"sgdisk", "-v", image});
        EXPECT_NE(verified.out.find("No problems found"), std::string::npos) << verified.out;
        const DiskTable table = TableOf(image);
        ASSERT_EQ(table.Kind, TableKind::Gpt);
        ASSERT_EQ(table.Partitions.size(), 2u);
        for (const TablePartition& p : table.Partitions) {
            const std::string part = File("check.img");
            ASSERT_EQ(RunProgram({"dd", "if=" + image, "of=" + part, "bs=512", "skip=" + std::to_string(p.First),
                                  "count=" + std::to_string(p.Last - p.First + 1), "status=none"})
                          .code,
                      0);
            const ProgramRun checked = RunProgram({"sh", Script(), "checkfs", kinds_[p.Number - 1], part, File("files")});
            EXPECT_EQ(checked.code, 0) << "partition " << p.Number << ": " << checked.out << checked.err;
        }
    }

    TempDir dir_;
    std::vector<std::string> kinds_;
};

// Onto a disk half as large again: valid GPT; with --grow the last partition ends
// at the disk's last usable sector and its file system fills it.
TEST_F(CliSizes, ALargerDiskGetsAValidTableAndGrowFillsIt) {
    struct Case {
        std::string first, second;
        bool grow;
    };
    for (const Case& c : {Case{"ext4", "ntfs", false}, Case{"ntfs", "ext4", true}, Case{"ext4", "ntfs", true}}) {
        SCOPED_TRACE(c.second + (c.grow ? " grown" : ""));
        MakeSource(c.first, c.second);
        const std::string file = MakeTargetFile(60);
        {
            LoopDevice loop(file, 0, true);
            ASSERT_TRUE(loop.Attached());
            std::vector<std::string> args{"copy", "--yes"};
            if (c.grow) args.push_back("--grow");
            args.insert(args.end(), {File("source.img"), loop.Path()});
            const ProgramRun run = Cli(args);
            ASSERT_EQ(run.code, 0) << run.out << run.err;
            EXPECT_NE(run.out.find("目标比源大 " + FormatSize(20 * kMiB) + ": 备份 GPT 将移到磁盘末尾"), std::string::npos)
                << run.out;
            EXPECT_NE(run.out.find("目标比源大 " + FormatSize(20 * kMiB) + ": 备份 GPT 已移到磁盘末尾."), std::string::npos)
                << run.out;
            if (c.grow) {
                EXPECT_NE(run.out.find("文件系统已扩展到整个分区"), std::string::npos) << run.out;
                const std::string node = loop.Path() + "p2";
                const std::int64_t partBytes = (60 * kMiB / 512 - 34 - 34816) * 512;
                if (c.second == "ext4") {
                    const ProgramRun dumped = RunProgram({"dumpe2fs", "-h", node});
                    const auto field = [&](const std::string& name) {
                        const std::size_t at = dumped.out.find(name + ":");
                        return at == std::string::npos ? 0LL : std::stoll(dumped.out.substr(at + name.size() + 1));
                    };
                    const long long blocks = field("Block count"), blockSize = field("Block size");
                    // resize2fs leaves out a last group too small to hold its own metadata.
                    EXPECT_GT(blocks * blockSize, partBytes - kMiB) << dumped.out;
                } else {
                    const ProgramRun info = RunProgram({"ntfsresize", "--info", "--force", "--no-progress-bar", node});
                    const std::size_t at = info.out.find("Current volume size: ");
                    ASSERT_NE(at, std::string::npos) << info.out;
                    EXPECT_GT(std::stoll(info.out.substr(at + 21)), partBytes - kMiB) << info.out;
                }
            }
        }
        ExpectSoundDisk(file);
        const DiskTable table = TableOf(file);
        ASSERT_EQ(table.Partitions.size(), 2u);
        EXPECT_EQ(table.Partitions[1].Last, c.grow ? 60 * kMiB / 512 - 34 : 67583);
    }
}

// The target's loop device still holds four partitions of another disk, one of
// them over the place the grown partition takes: --grow grows the last partition
// and its file system all the same, on the table's own partitions. Where the grow
// cannot be done (resize2fs missing) the command ends with exit 5 and the reason,
// and the partition stays as the copy left it.
TEST_F(CliSizes, GrowWorksOnTheTablesPartitionsWhatEverTheLoopDeviceHeld) {
    // A search path with e2fsck and without resize2fs.
    std::filesystem::create_directories(File("bin"));
    const ProgramRun e2fsck = RunProgram({"sh", "-c", "PATH=\"$PATH:/sbin:/usr/sbin\" command -v e2fsck"});
    ASSERT_EQ(e2fsck.code, 0);
    std::filesystem::create_symlink(e2fsck.out.substr(0, e2fsck.out.find('\n')), File("bin/e2fsck"));
    const std::int64_t grownSectors = 60 * kMiB / 512 - 34 - 34816 + 1;
    for (const bool toolThere : {true, false}) {
        SCOPED_TRACE(toolThere ? "resize2fs there" : "resize2fs missing");
        MakeSource("ext4", "ext4");
        const std::string file = MakeTargetFile(60);
        {
            StalePartitions stale(File("other.img"));
            ASSERT_TRUE(stale.Ready()) << stale.Path();
            LoopAt loop(stale.Path(), file);
            ASSERT_TRUE(loop.Attached());
            std::vector<std::string> args{PLATIX_CLI_PATH, "copy", "--yes", "--debug", "--grow", File("source.img"),
                                          stale.Path()};
            if (!toolThere) args.insert(args.begin(), {"env", "PATH=" + File("bin")});
            const ProgramRun run = RunProgram(args);
            EXPECT_NE(run.out.find("已删除系统中残留的分区 " + stale.Path() + "p3 "), std::string::npos) << run.out;
            EXPECT_EQ(stale.Place(3), "");
            EXPECT_EQ(stale.Place(4), "");
            if (toolThere) {
                ASSERT_EQ(run.code, 0) << run.out << run.err;
                EXPECT_NE(run.out.find("分区 2 (ext4): 文件系统已扩展到整个分区."), std::string::npos) << run.out;
                EXPECT_EQ(stale.Place(2), "34816 " + std::to_string(grownSectors));
            } else {
                EXPECT_EQ(run.code, 5) << run.out << run.err;
                EXPECT_NE(run.err.find("复制已完成, 但所要求的步骤未能完成"), std::string::npos) << run.err;
                EXPECT_NE(run.err.find("分区 2 (ext4): 无法运行 resize2fs"), std::string::npos) << run.err;
                EXPECT_NE(run.out.find("分区 2 (ext4): 文件系统未能扩展, 分区保持原样."), std::string::npos) << run.out;
                EXPECT_EQ(stale.Place(2), "34816 32768");
            }
            EXPECT_EQ(stale.Place(1), "2048 32768");
        }
        ExpectSoundDisk(file);
        const DiskTable table = TableOf(file);
        ASSERT_EQ(table.Partitions.size(), 2u);
        EXPECT_EQ(table.Partitions[1].Last, toolThere ? 60 * kMiB / 512 - 34 : 67583);
    }
}

// A smaller disk holding every partition is taken (here from a compressed image);
// one that does not is refused and keeps every byte.
TEST_F(CliSizes, ASmallerDiskIsTakenWhenThePartitionsFit) {
    MakeSource("ext4", "ntfs");
    ASSERT_EQ(Cli({"copy", File("source.img"), File("source.imgc")}).code, 0);
    const std::string file = MakeTargetFile(34);
    {
        LoopDevice loop(file, 0, true);
        ASSERT_TRUE(loop.Attached());
        const ProgramRun run = Cli({"copy", "--yes", "--verify", File("source.imgc"), loop.Path()});
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("目标比源小 " + FormatSize(6 * kMiB) + ": 备份 GPT 将移到磁盘末尾."), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("目标比源小 " + FormatSize(6 * kMiB) + ": 备份 GPT 已移到磁盘末尾."), std::string::npos)
            << run.out;
    }
    ExpectSoundDisk(file);

    const std::string small = MakeTargetFile(32);
    const std::string before = ReadAll(small);
    {
        LoopDevice loop(small, 0, true);
        ASSERT_TRUE(loop.Attached());
        for (const std::string& source : {File("source.img"), File("source.imgc")}) {
            const ProgramRun run = Cli({"copy", "--yes", source, loop.Path()});
            EXPECT_EQ(run.code, 3) << run.out << run.err;
            EXPECT_NE(run.err.find("需要至少 " + FormatSize(kNeededBytes) + " (" + std::to_string(kNeededBytes) + " 字节)"), std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find("可试 --shrink"), std::string::npos) << run.err;
        }
    }
    EXPECT_EQ(ReadAll(small), before);
}

// A partition table counts in sectors: the table of a disk of 4096-byte sectors goes
// onto another such disk, and a disk of 512-byte sectors refuses it untouched, from
// the disk itself, its raw image and its compressed image alike.
TEST_F(CliSizes, ATableGoesOnlyOntoDisksOfItsSectorSize) {
    const auto pattern = [&](const std::string& name) {
        std::ofstream(File(name), std::ios::binary) << std::string(static_cast<std::size_t>(8 * kMiB), '\x5A');
        return File(name);
    };
    LoopDevice source(pattern("s4k.raw"), 4096, true);
    LoopDevice small(pattern("t512.raw"), 512, true);
    LoopDevice large(pattern("t4k.raw"), 4096, true);
    ASSERT_TRUE(source.Attached() && small.Attached() && large.Attached());
    ASSERT_EQ(RunProgram({"sgdisk", "-n", "1:256:1279", "-t", "1:8300", source.Path()}).code, 0);
    ASSERT_EQ(Cli({"copy", source.Path(), File("s4k.imgc")}).code, 0);
    ASSERT_EQ(Cli({"copy", source.Path(), File("s4k.img")}).code, 0);
    const std::string before = ReadAll(small.Path());
    for (const std::string& from : {source.Path(), File("s4k.img"), File("s4k.imgc")}) {
        const ProgramRun run = Cli({"copy", "--yes", from, small.Path()});
        EXPECT_EQ(run.code, 3) << from << ": " << run.out << run.err;
        EXPECT_NE(run.err.find("源的分区表按 4096 字节的扇区记录分区的位置, 目标磁盘的扇区为 512 字节"), std::string::npos)
            << run.err;
    }
    EXPECT_EQ(ReadAll(small.Path()), before);
    // From a pipe the table comes with the data: the job ends terminated and says why.
    const ProgramRun piped = RunProgram({"sh", "-c", "\"$0\" copy --yes - \"$1\" < \"$2\"", PLATIX_CLI_PATH,
                                         small.Path(), File("s4k.imgc")});
    EXPECT_EQ(piped.code, 1) << piped.out << piped.err;
    EXPECT_NE(piped.out.find("目标磁盘的扇区为 512 字节: 目标上的分区表无法读取."), std::string::npos) << piped.out;
    const ProgramRun run = Cli({"copy", "--yes", File("s4k.imgc"), large.Path()});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    const ProgramRun verified = RunProgram({"sgdisk", "-v", large.Path()});
    EXPECT_NE(verified.out.find("No problems found"), std::string::npos) << verified.out;
    EXPECT_EQ(TableOf(large.Path(), 4096).Partitions.size(), 1u);
}

// --shrink onto a disk smaller than the last partition but larger than its data:
// the partition is shrunk to end before the backup GPT, its file system fills it
// and is clean, and a verify reads it back. Where the data does not fit, the job is refused and the target
// keeps every byte.
TEST_F(CliSizes, ShrinkFitsTheLastPartitionWhenItsDataFits) {
    struct Case {
        std::string first, second;
        std::int64_t targetMiB;
        bool fits;
        std::string source;  // source.img, or its compressed image
    };
    for (const Case& c : {Case{"ext4", "ntfs", 28, true, "source.img"}, Case{"ntfs", "ext4", 28, true, "source.imgc"},
                          Case{"ext4", "ntfs", 18, false, "source.img"}}) {
        SCOPED_TRACE(c.second + " onto " + std::to_string(c.targetMiB) + " MiB from " + c.source);
        MakeSource(c.first, c.second);
        if (c.source == "source.imgc") {
            ASSERT_EQ(Cli({"copy", "--yes", File("source.img"), File("source.imgc")}).code, 0);
        }
        const std::string file = MakeTargetFile(c.targetMiB);
        const std::string before = ReadAll(file);
        {
            LoopDevice loop(file, 0, true);
            ASSERT_TRUE(loop.Attached());
            // The temporary file goes where TMPDIR says.
            std::filesystem::create_directories(File("tmp"));
            const ProgramRun run = RunProgram({"env", "TMPDIR=" + File("tmp"), PLATIX_CLI_PATH, "copy", "--yes",
                                               "--verify", "--shrink", File(c.source), loop.Path()});
            EXPECT_NE(run.out.find("分区 2 (" + c.second + "): 分区 (" + FormatSize(16 * kMiB) +
                                   ") 放不下目标, 先复制到临时文件 " + File("tmp") + "/platix-shrink-"),
                      std::string::npos)
                << run.out;
            EXPECT_TRUE(std::filesystem::is_empty(File("tmp")));
            if (c.fits) {
                ASSERT_EQ(run.code, 0) << run.out << run.err;
                EXPECT_NE(run.out.find("分区 2 (" + c.second + "): 文件系统已收缩到 "), std::string::npos) << run.out;
                EXPECT_NE(run.out.find("分区 2 (" + c.second + "): 校验完成: 收缩后的分区与写入的数据一致."),
                          std::string::npos)
                    << run.out;
            } else {
                EXPECT_EQ(run.code, 3) << run.out << run.err;
                EXPECT_NE(run.out.find("目标还差 "), std::string::npos) << run.out;
            }
        }
        if (!c.fits) {
            EXPECT_EQ(ReadAll(file), before);
            continue;
        }
        ExpectSoundDisk(file);
        const DiskTable table = TableOf(file);
        ASSERT_EQ(table.Partitions.size(), 2u);
        EXPECT_EQ(table.Partitions[1].First, 34816);
        EXPECT_EQ(table.Partitions[1].Last, c.targetMiB * kMiB / 512 - 34);
    }
}

// --new-ids: the disk, its partitions and file systems get new identities; the
// files stay as they were.
TEST_F(CliSizes, NewIdsChangeEveryIdentity) {
    MakeSource("ext4", "ntfs");
    // What blkid and sgdisk find: the disk's GUID, and each partition's GUID and
    // file-system UUID.
    const auto identities = [&](const std::string& image) {
        std::vector<std::string> ids{RunProgram({"blkid", "-p", "-o", "value", "-s", "PTUUID", image}).out};
        for (const TablePartition& p : TableOf(image).Partitions) {
            const std::string info = RunProgram({"sgdisk", "-i", std::to_string(p.Number), image}).out;
            const std::size_t at = info.find("Partition unique GUID: ");
            ids.push_back(at == std::string::npos ? "" : info.substr(at, 60));
            RunProgram({"dd", "if=" + image, "of=" + File("id.img"), "bs=512", "skip=" + std::to_string(p.First),
                        "count=" + std::to_string(p.Last - p.First + 1), "status=none"});
            ids.push_back(RunProgram({"blkid", "-p", "-o", "value", "-s", "UUID", File("id.img")}).out);
        }
        return ids;
    };
    const std::vector<std::string> before = identities(File("source.img"));
    ASSERT_EQ(before.size(), 5u);
    const std::string file = MakeTargetFile(kSourceMiB);
    {
        LoopDevice loop(file, 0, true);
        ASSERT_TRUE(loop.Attached());
        const ProgramRun run = Cli({"copy", "--yes", "--new-ids", File("source.img"), loop.Path()});
        ASSERT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("目标已获得新的磁盘 GUID 和分区 GUID."), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("分区 1 (ext4): 新的 UUID."), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("分区 2 (ntfs): 新的 UUID."), std::string::npos) << run.out;
    }
    const std::vector<std::string> after = identities(file);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < before.size(); ++k) {
        EXPECT_GT(before[k].size(), 8u) << k;
        EXPECT_NE(before[k], after[k]) << k;
    }
    ExpectSoundDisk(file);
}

}  // namespace
}  // namespace platix::testing
