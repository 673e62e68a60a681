// The partition table rewritten for a disk of another size, on image files: the
// backup GPT at the new end, both headers consistent, the tools of the system
// finding nothing to repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "device/device_io.h"
#include "support/file_text.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "job/target_table.h"
#include "table/disk_table.h"
#include "table/table_texts.h"

namespace platix {
namespace {

using testing::ReadAll;
using testing::WriteAll;

using testing::HasProgram;
using testing::RunProgram;
using testing::TempDir;

constexpr std::int64_t kMiB = 1024 * 1024;

void MakeFile(const std::string& path, std::int64_t bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(bytes));
}

// A disk image of `mib` MiB with two partitions of 2 MiB.
bool MakeGptImage(const std::string& path, std::uint32_t sectorSize, int entries, std::int64_t mib) {
    MakeFile(path, mib * kMiB);
    if (sectorSize == 512)
        return RunProgram({"sh", "-c",
                           "printf 'label: gpt\\ntable-length: " + std::to_string(entries) +
                               "\\n,2M\\n,2M\\n' | sfdisk -q \"$0\"",
                           path})
                   .code == 0;
    return RunProgram({"sh", "-c", "printf 'g\\nn\\n\\n\\n+2M\\nn\\n\\n\\n+2M\\nw\\n' | fdisk -b " +
                                       std::to_string(sectorSize) + " \"$0\"",
                       path})
               .code == 0;
}

bool ReadTable(const std::string& path, std::uint32_t sectorSize, DiskTable& table) {
    const Handle h = OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    std::int64_t size = 0;
    TableFailure why;
    const bool read = h != kInvalidHandle && GetDeviceFileSize(h, size) && ReadDiskTable(h, sectorSize, size, table, why);
    if (h != kInvalidHandle) CloseDevice(h);
    return read;
}

bool Rewrite(const std::string& path, std::uint32_t sectorSize, const TableEdits& edits, TableRewrite& done,
             std::string& why) {
    DiskTable table;
    if (!ReadTable(path, sectorSize, table)) return false;
    const Handle h = OpenDevice(path, kGenericRead | kGenericWrite, kShareRead, kOpenExisting, kNoFlags);
    std::int64_t size = 0;
    TableFailure failure;
    const bool ok = h != kInvalidHandle && GetDeviceFileSize(h, size) &&
                    RewriteDiskTable(h, table, size, edits, done, failure) && FlushDevice(h);
    if (h != kInvalidHandle) CloseDevice(h);
    why = table_texts::FailureText(failure);
    return ok;
}

// What the system's partitioning tools report about the table of `path`.
std::string ToolProblems(const std::string& path, std::uint32_t sectorSize) {
    std::string problems;
    const testing::ProgramRun listed = RunProgram({"fdisk", "-b", std::to_string(sectorSize), "-l", path});
    for (const char* bad : {"mismatch", "not on the end", "corrupt", "invalid"})
        if ((listed.out + listed.err).find(bad) != std::string::npos) problems += "fdisk: " + listed.out + listed.err;
    if (sectorSize == 512) {
        const testing::ProgramRun verified = RunProgram({"sfdisk", "--verify", path});
        if (verified.code != 0) problems += "sfdisk --verify: " + verified.out + verified.err;
        const testing::ProgramRun checked = RunProgram({"sgdisk", "-v", path});
        if (checked.out.find("No problems found") == std::string::npos) problems += "sgdisk -v: " + checked.out;
    }
    return problems;
}

struct GptCase {
    const char* name;
    std::uint32_t sectorSize;
    int entries;
    std::int64_t sourceMiB, targetMiB;
    bool damagedBackup;  // the source's backup header is garbage
    bool grow, newIds;
};

class GptRelocation : public ::testing::TestWithParam<GptCase> {};

TEST_P(GptRelocation, BackupAtTheEndAndToolsFindNothing) {
    const GptCase& c = GetParam();
    if (!HasProgram("sfdisk") || !HasProgram("sgdisk") || !HasProgram("fdisk")) GTEST_SKIP() << "needs fdisk, sfdisk, sgdisk";
    TempDir dir;
    const std::string source = dir.File("source.img"), target = dir.File("target.img");
    ASSERT_TRUE(MakeGptImage(source, c.sectorSize, c.entries, c.sourceMiB));
    std::string bytes = ReadAll(source);
    if (c.damagedBackup) std::fill(bytes.end() - c.sectorSize, bytes.end(), '\x5A');
    DiskTable before;
    ASSERT_TRUE(ReadTable(source, c.sectorSize, before));
    // What a copy leaves on the target: the source's bytes as far as the target goes.
    bytes.resize(static_cast<std::size_t>(c.targetMiB * kMiB), '\0');
    WriteAll(target, bytes);

    TableRewrite done;
    std::string why;
    ASSERT_TRUE(Rewrite(target, c.sectorSize, TableEdits{c.grow, c.newIds}, done, why)) << why;
    EXPECT_EQ(ToolProblems(target, c.sectorSize), "");

    DiskTable after;
    ASSERT_TRUE(ReadTable(target, c.sectorSize, after));
    ASSERT_EQ(after.Kind, TableKind::Gpt);
    EXPECT_FALSE(after.FromBackup);
    EXPECT_EQ(after.Entries.size(), static_cast<std::size_t>(c.entries) * 128);
    ASSERT_EQ(after.Partitions.size(), 2u);
    const std::int64_t lastSector = c.targetMiB * kMiB / c.sectorSize - 1;
    const std::int64_t lastUsable = lastSector - after.EntrySectors() - 1;
    EXPECT_EQ(after.Partitions[1].Last, c.grow ? lastUsable : before.Partitions[1].Last);
    EXPECT_EQ(after.Partitions[0].Last, before.Partitions[0].Last);
    EXPECT_EQ(done.GrownNumber, c.grow ? 2 : 0);
    EXPECT_EQ(std::equal(after.Header.begin() + 56, after.Header.begin() + 72, before.Header.begin() + 56), !c.newIds);
    EXPECT_EQ(std::equal(after.Entries.begin() + 16, after.Entries.begin() + 32, before.Entries.begin() + 16),
              !c.newIds);

    // The backup copy alone gives the same table: a disk whose start is damaged
    // still has it.
    std::string damaged = ReadAll(target);
    std::fill(damaged.begin() + c.sectorSize, damaged.begin() + 2 * c.sectorSize, '\0');
    WriteAll(target, damaged);
    DiskTable backup;
    ASSERT_TRUE(ReadTable(target, c.sectorSize, backup));
    ASSERT_EQ(backup.Kind, TableKind::Gpt);
    EXPECT_TRUE(backup.FromBackup);
    EXPECT_EQ(backup.Entries, after.Entries);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GptRelocation,
    ::testing::Values(GptCase{"Larger128", 512, 128, 8, 12, false, false, false},
                      GptCase{"Smaller128", 512, 128, 12, 8, false, false, false},
                      GptCase{"Larger56Entries", 512, 56, 8, 16, false, false, false},
                      GptCase{"DamagedBackup", 512, 128, 8, 12, true, false, false},
                      GptCase{"Sector4096Larger", 4096, 128, 8, 12, false, false, false},
                      GptCase{"Sector4096SmallerDamaged", 4096, 128, 16, 8, true, false, false},
                      GptCase{"GrowLast", 512, 128, 8, 12, false, true, false},
                      GptCase{"Sector4096GrowNewIds", 4096, 128, 8, 12, false, true, true},
                      GptCase{"NewIdsSameSize", 512, 56, 8, 8, false, false, true}),
    [](const ::testing::TestParamInfo<GptCase>& info) { return std::string(info.param.name); });

TEST(DiskTable, PartitionsBeyondTheTargetAreRefusedAndNothingIsWritten) {
    if (!HasProgram("sfdisk")) GTEST_SKIP() << "needs sfdisk";
    TempDir dir;
    const std::string source = dir.File("source.img"), target = dir.File("target.img");
    ASSERT_TRUE(MakeGptImage(source, 512, 128, 8));
    DiskTable table;
    ASSERT_TRUE(ReadTable(source, 512, table));
    // Two partitions of 2 MiB from 1 MiB, and the backup entries and header behind them.
    EXPECT_EQ(table.RequiredBytes(), 5 * kMiB + 33 * 512);
    std::string bytes = ReadAll(source);
    bytes.resize(static_cast<std::size_t>(5 * kMiB));
    WriteAll(target, bytes);
    TableRewrite done;
    std::string why;
    EXPECT_FALSE(Rewrite(target, 512, {}, done, why));
    EXPECT_NE(why, "");
    EXPECT_EQ(why, "分区表需要 " + std::to_string(5 * kMiB + 33 * 512) + " 字节, 磁盘只有 " +
                       std::to_string(5 * kMiB) + " 字节");
    EXPECT_EQ(ReadAll(target), bytes);
}

TEST(DiskTable, AnMbrDiskIsLeftAsItIsUnlessAsked) {
    if (!HasProgram("sfdisk")) GTEST_SKIP() << "needs sfdisk";
    TempDir dir;
    const std::string path = dir.File("mbr.img");
    MakeFile(path, 8 * kMiB);
    ASSERT_EQ(RunProgram({"sh", "-c", "printf 'label: dos\\n,2M\\n,2M\\n' | sfdisk -q \"$0\"", path}).code, 0);
    std::string bytes = ReadAll(path);
    bytes.resize(static_cast<std::size_t>(12 * kMiB), '\0');
    WriteAll(path, bytes);
    DiskTable table;
    ASSERT_TRUE(ReadTable(path, 512, table));
    EXPECT_EQ(table.Kind, TableKind::Mbr);
    EXPECT_EQ(table.RequiredBytes(), 5 * kMiB);
    TableRewrite done;
    std::string why;
    ASSERT_TRUE(Rewrite(path, 512, {}, done, why)) << why;
    EXPECT_FALSE(done.Changed);
    EXPECT_EQ(ReadAll(path), bytes);

    ASSERT_TRUE(Rewrite(path, 512, {true, true}, done, why)) << why;
    EXPECT_EQ(done.GrownNumber, 2);
    DiskTable after;
    ASSERT_TRUE(ReadTable(path, 512, after));
    EXPECT_EQ(after.Partitions[1].Last, 12 * kMiB / 512 - 1);
    EXPECT_FALSE(std::equal(after.Mbr.begin() + 440, after.Mbr.begin() + 444, table.Mbr.begin() + 440));
    EXPECT_EQ(RunProgram({"sfdisk", "--verify", path}).code, 0);
}

// A shrunk last partition: its entry ends where the edit says, on a disk that
// could not hold it as it was; the tools find nothing to repair.
TEST(DiskTable, TheLastPartitionEndsWhereItWasShrunkTo) {
    if (!HasProgram("sfdisk") || !HasProgram("sgdisk") || !HasProgram("fdisk")) GTEST_SKIP() << "needs fdisk, sfdisk, sgdisk";
    TempDir dir;
    for (const char* label : {"gpt", "dos"}) {
        SCOPED_TRACE(label);
        const std::string path = dir.File(std::string(label) + ".img");
        MakeFile(path, 12 * kMiB);
        // Partition 2 from 3 MiB to 11 MiB; the disk is cut to 6 MiB.
        ASSERT_EQ(RunProgram({"sh", "-c", std::string("printf 'label: ") + label + "\\n,2M\\n,8M\\n' | sfdisk -q \"$0\"",
                              path})
                      .code,
                  0);
        std::string bytes = ReadAll(path);
        bytes.resize(static_cast<std::size_t>(6 * kMiB));
        WriteAll(path, bytes);
        DiskTable table;
        ASSERT_TRUE(ReadTable(path, 512, table));
        ASSERT_EQ(table.Partitions.size(), 2u);
        TableRewrite done;
        std::string why;
        // Without the edit a GPT cannot be placed (an MBR is left as it is).
        EXPECT_EQ(Rewrite(path, 512, {}, done, why), std::string(label) == "dos");
        EXPECT_EQ(ReadAll(path), bytes);
        const std::int64_t end = 5 * kMiB / 512 - 1;
        TableEdits edits;
        edits.LastEndsAt = end;
        ASSERT_TRUE(Rewrite(path, 512, edits, done, why)) << why;
        EXPECT_EQ(ToolProblems(path, 512), "");
        DiskTable after;
        ASSERT_TRUE(ReadTable(path, 512, after));
        ASSERT_EQ(after.Partitions.size(), 2u);
        EXPECT_EQ(after.Partitions[0].Last, table.Partitions[0].Last);
        EXPECT_EQ(after.Partitions[1].First, table.Partitions[1].First);
        EXPECT_EQ(after.Partitions[1].Last, end);
        // Past the disk's end: refused.
        edits.LastEndsAt = 6 * kMiB / 512;
        EXPECT_FALSE(Rewrite(path, 512, edits, done, why));
    }
}

}  // namespace
}  // namespace platix

namespace platix {
namespace {

// A partition table counts in sectors: a target disk of another sector size than the
// one the source's table was written for is refused, whatever holds the source.
TEST(OtherSectorSize, ATableIsRefusedOnADiskOfOtherSectors) {
    if (!HasProgram("sfdisk") || !HasProgram("fdisk")) GTEST_SKIP() << "needs fdisk and sfdisk";
    TempDir dir;
    const std::string gpt512 = dir.File("gpt512.img"), gpt4096 = dir.File("gpt4096.img");
    const std::string mbr = dir.File("mbr.img"), blank = dir.File("blank.img");
    ASSERT_TRUE(MakeGptImage(gpt512, 512, 128, 8));
    ASSERT_TRUE(MakeGptImage(gpt4096, 4096, 128, 8));
    MakeFile(mbr, 8 * kMiB);
    ASSERT_EQ(RunProgram({"sh", "-c", "printf 'label: dos\\n,2M\\n' | sfdisk -q \"$0\"", mbr}).code, 0);
    MakeFile(blank, 8 * kMiB);
    const auto disk = [](const std::string& path, std::int64_t sectorSize) {
        TDeviceTable entry;
        entry.DevicePath = path;
        entry.IdentifyData.SectorSize = sectorSize;
        entry.IdentifyData.LBA = 8 * kMiB / sectorSize;
        return entry;
    };
    const auto raw = [](const std::string& path) {
        TDeviceTable entry;
        entry.IsFile = true;
        entry.FilePath = path;
        entry.FileSize = 8 * kMiB;
        entry.IdentifyData.SectorSize = 512;
        return entry;
    };
    const struct {
        const char* name;
        TDeviceTable source;
        std::uint32_t tableSectors;  // what the source's table was written for; 0: unknown or none
    } sources[] = {
        {"disk of 4096 with GPT", disk(gpt4096, 4096), 4096},
        {"disk of 512 with GPT", disk(gpt512, 512), 512},
        {"disk of 512 with MBR", disk(mbr, 512), 512},
        {"disk of 4096 without table", disk(blank, 4096), 0},
        {"raw image with GPT of 4096", raw(gpt4096), 4096},
        {"raw image with GPT of 512", raw(gpt512), 512},
        {"raw image with MBR", raw(mbr), 0},  // an MBR does not say
    };
    TDeviceTable fileTarget;
    fileTarget.IsFile = true;
    for (const auto& c : sources) {
        EXPECT_EQ(SourceTableSectorSize(c.source), c.tableSectors) << c.name;
        for (const std::int64_t targetSectors : {512, 4096}) {
            const std::string text = OtherSectorSizeText(c.source, disk(blank, targetSectors));
            const bool refused = c.tableSectors != 0 && c.tableSectors != targetSectors;
            EXPECT_EQ(!text.empty(), refused) << c.name << " onto " << targetSectors << ": " << text;
            if (refused) {
                EXPECT_NE(text.find("按 " + std::to_string(c.tableSectors) + " 字节的扇区"), std::string::npos) << text;
            }
        }
        EXPECT_EQ(OtherSectorSizeText(c.source, fileTarget), "") << c.name;
    }
}

// A GPT made here byte by byte, on a 64 KiB disk of 512-byte sectors: header and
// entries at the start, their backup at the end, one partition (sectors 34 to 63).
class BuiltGpt {
public:
    static constexpr std::int64_t kSectors = 128;

    BuiltGpt() : disk_(kSectors * 512, 0) {
        disk_[446 + 4] = 0xEE;
        Put(446 + 8, 1, 4);
        Put(446 + 12, kSectors - 1, 4);
        disk_[510] = 0x55;
        disk_[511] = 0xAA;
        for (const bool backup : {false, true}) {
            const std::size_t entries = EntriesAt(backup);
            disk_[entries] = 0xAF;  // a type GUID: not zero
            Put(entries + 32, 34, 8);
            Put(entries + 40, 63, 8);
            const std::size_t h = HeaderAt(backup);
            std::memcpy(&disk_[h], "EFI PART", 8);
            Put(h + 8, 0x00010000, 4);
            Put(h + 12, 92, 4);
            Put(h + 24, backup ? kSectors - 1 : 1, 8);
            Put(h + 32, backup ? 1 : kSectors - 1, 8);
            Put(h + 40, 34, 8);
            Put(h + 48, kSectors - 34, 8);
            Put(h + 72, entries / 512, 8);
            Put(h + 80, 128, 4);
            Put(h + 84, 128, 4);
            Seal(backup);
        }
    }
    static std::size_t HeaderAt(bool backup) { return backup ? (kSectors - 1) * 512 : 512; }
    static std::size_t EntriesAt(bool backup) { return backup ? (kSectors - 33) * 512 : 1024; }
    void Put(std::size_t at, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) disk_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    // The CRCs of a copy's entry array (where it lies inside the disk) and header.
    void Seal(bool backup) {
        const std::size_t h = HeaderAt(backup);
        std::uint64_t lba = 0, count = 0, size = 0;
        std::memcpy(&lba, &disk_[h + 72], 8);
        std::memcpy(&count, &disk_[h + 80], 4);
        std::memcpy(&size, &disk_[h + 84], 4);
        if (lba < kSectors && count * size <= disk_.size() - lba * 512)
            Put(h + 88, Crc32(&disk_[lba * 512], count * size), 4);
        Put(h + 16, 0, 4);
        Put(h + 16, Crc32(&disk_[h], 92), 4);
    }
    // Reads the table as a copy would; `largest` is the longest read asked for.
    DiskTable Read(std::int64_t& largest) const {
        largest = 0;
        const auto length = static_cast<std::int64_t>(disk_.size());
        DiskTable table;
        TableFailure why;
        EXPECT_TRUE(ReadDiskTable(
            [&](std::int64_t offset, void* out, std::int64_t count) {
                largest = std::max(largest, count);
                if (offset < 0 || count < 0 || offset > length || count > length - offset) return false;
                std::memcpy(out, &disk_[static_cast<std::size_t>(offset)], static_cast<std::size_t>(count));
                return true;
            },
            512, length, table, why));
        return table;
    }

private:
    std::vector<std::uint8_t> disk_;
};

struct DamagedGpt {
    const char* name;
    std::size_t at;  // in the header, or (at >= 512) in the first entry
    std::uint64_t value;
    int bytes;
};

// A header or entry whose numbers no disk holds, its CRCs sound: the copy is
// damaged. The reader neither allocates by those numbers nor computes with them;
// it takes the other copy, or finds no table when both are so.
TEST(DiskTable, AGptCopyNamingWhatNoDiskHoldsIsDamaged) {
    const DamagedGpt cases[] = {
        // 65,536 entries of 1 GiB: 64 TiB asked for before any check.
        {"EntryArrayTooLarge", 80, 65536, 4},
        {"EntrySizeTooLarge", 84, 1u << 30, 4},
        {"EntriesBeyondTheDisk", 72, 120, 8},
        // Its byte offset overflowed 64 bits.
        {"EntriesLbaOverflows", 72, std::uint64_t{1} << 61, 8},
        // A partition ending near 2^62 sectors: the bytes the table needs overflowed
        // (found by the fuzzer).
        {"PartitionEndOverflows", 512 + 40, 0x4087'9DFA'B30F'850B, 8},
        {"PartitionEndsBeforeItStarts", 512 + 40, 20, 8},
    };
    for (const DamagedGpt& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool both : {false, true}) {
            BuiltGpt gpt;
            for (const bool backup : {false, true}) {
                if (backup && !both) continue;
                if (c.at >= 512)
                    gpt.Put(BuiltGpt::EntriesAt(backup) + c.at - 512, c.value, c.bytes);
                else
                    gpt.Put(BuiltGpt::HeaderAt(backup) + c.at, c.value, c.bytes);
                gpt.Seal(backup);
            }
            std::int64_t largest = 0;
            const DiskTable table = gpt.Read(largest);
            EXPECT_LE(largest, 128 * 128);
            if (both) {
                EXPECT_EQ(table.Kind, TableKind::None);
                continue;
            }
            ASSERT_EQ(table.Kind, TableKind::Gpt);
            EXPECT_TRUE(table.FromBackup);
            ASSERT_EQ(table.Partitions.size(), 1u);
            EXPECT_EQ(table.Partitions[0].Last, 63);
        }
    }
}

}  // namespace
}  // namespace platix
