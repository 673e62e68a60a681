// The rules both front ends apply to a named source or target, on the in-memory
// backend; the cases on real files of the system are in linux_selection_files_test.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/selection_rules.h"
#include "device/device_io.h"
#include "device/error_text.h"
#include "support/memory_backend.h"

namespace platix {
namespace {

using testing::MemoryBackend;
using testing::Op;

TDeviceTable FileSource(const std::string& path) {
    TDeviceTable source;
    source.IsFile = true;
    source.FilePath = path;
    return source;
}

TEST(SelectionRules, AnEntryNeedsOneSector) {
    const struct {
        std::int64_t lba;
        bool usable;
    } cases[] = {{-1, false}, {0, false}, {1, true}, {1'000'000, true}};
    for (const auto& c : cases) {
        TDeviceTable entry;
        entry.IdentifyData.LBA = c.lba;
        EXPECT_EQ(HasSectors(entry), c.usable) << c.lba;
    }
}

// A disk target holds the whole source, whatever its sector size.
TEST(SelectionRules, ADiskTargetMustHoldTheWholeSource) {
    auto disk = [](std::int64_t sectors, std::int64_t sectorSize) {
        TDeviceTable entry;
        entry.IdentifyData.LBA = sectors;
        entry.IdentifyData.SectorSize = sectorSize;
        return entry;
    };
    auto image = [](std::int64_t bytes) {
        TDeviceTable entry = FileSource("a.img");
        entry.FileSize = bytes;
        return entry;
    };
    const struct {
        TDeviceTable source;
        TDeviceTable target;
        bool tooSmall;
    } cases[] = {
        {disk(2048, 512), disk(2047, 512), true},
        {disk(2048, 512), disk(2048, 512), false},
        {disk(2048, 512), disk(256, 4096), false},  // the same bytes in larger sectors
        {disk(2048, 512), FileSource("t.img"), false},
        {image(513), disk(1, 512), true},  // a raw image ending inside a sector
        {image(512), disk(1, 512), false},
    };
    for (const auto& c : cases) EXPECT_EQ(TargetTooSmall(c.source, c.target), c.tooSmall) << SourceBytes(c.source);
}

// A smaller disk takes a source whose partition table and partitions end within it;
// the refusal names what they need.
TEST(SelectionRules, ASmallerDiskTakesPartitionsThatEndWithinIt) {
    TDeviceTable source, target;
    source.IdentifyData.LBA = 4096;
    target.IdentifyData.LBA = 3000;
    source.IdentifyData.SectorSize = target.IdentifyData.SectorSize = 512;
    EXPECT_TRUE(TargetTooSmall(source, target));
    EXPECT_FALSE(TargetTooSmall(source, target, 3000 * 512));
    EXPECT_TRUE(TargetTooSmall(source, target, 3000 * 512 + 1));
    const std::string sizes = "目标磁盘 (" + FormatSize(3000 * 512) + ") 小于源 (" + FormatSize(4096 * 512) + "), ";
    EXPECT_EQ(TargetTooSmallText(source, target, 3100 * 512),
              sizes + "放不下源的分区: 分区表和分区需要至少 " + FormatSize(3100 * 512) + " (1587200 字节), 还差 " +
                  FormatSize(100 * 512) + ".");
    EXPECT_EQ(TargetTooSmallText(source, target), sizes + "无法容纳源的全部数据.");
}

TEST(SelectionRules, TrialCreationReportsTheCodeOfTheRefusal) {
    MemoryBackend backend;
    ScopedDeviceBackend guard(backend);
    backend.FailOpen("/locked/out.imgc", kErrorAccessDenied);
    const TrialCreation refused = TrialCreateImageFile("/locked/out.imgc");
    EXPECT_FALSE(refused.Created);
    EXPECT_EQ(refused.Code, kErrorAccessDenied);
    EXPECT_TRUE(backend.CallsOf(Op::Delete).empty());

    const TrialCreation created = TrialCreateImageFile("/images/out.imgc");
    EXPECT_TRUE(created.Created);
    EXPECT_FALSE(backend.Exists("/images/out.imgc"));
    const auto calls = backend.CallsOn("/images/out.imgc");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, Op::Open);
    EXPECT_EQ(calls[0].c, kCreateAlways);
    EXPECT_EQ(calls[1].op, Op::Close);
    EXPECT_EQ(calls[2].op, Op::Delete);
}

TEST(SelectionRules, OnlyADiskNamesADevice) {
    MemoryBackend backend;
    ScopedDeviceBackend guard(backend);
    backend.AddDisk(0, 1 << 20);
    backend.AddFile("/images/disk.img", std::vector<std::uint8_t>(512));
    backend.FailOpen("/locked/disk.img", kErrorAccessDenied);
    const struct {
        std::string path;
        bool device;
    } cases[] = {
        {backend.PhysicalDrivePath(0), true},
        {"/images/disk.img", false},
        {"/images/missing.img", false},
        {"/locked/disk.img", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NamesADevice(c.path), c.device) << c.path;
    EXPECT_EQ(backend.OpenHandles(), 0u);
}

bool ProbeKnownImage(const std::string& path, TDeviceTable& entry) {
    entry = FileSource(path);
    entry.IdentifyData.LBA = path == "/images/empty.img" ? 0 : 8;
    return path != "/images/damaged.imgc";
}

int probes = 0;
bool CountingProbe(const std::string& path, TDeviceTable& entry) {
    ++probes;
    return ProbeKnownImage(path, entry);
}

TEST(SelectionRules, ProbingAnImageSource) {
    const struct {
        std::string path;
        bool probed;
        bool usable;
    } cases[] = {
        {"/images/disk.img", true, true},
        // A file the probe accepts with no sectors is an entry all the same; the
        // selection refuses it later.
        {"/images/empty.img", true, false},
        {"/images/damaged.imgc", false, false},
        // No file named (nothing remembered yet): nothing is opened.
        {"", false, false},
    };
    for (const auto& c : cases) {
        probes = 0;
        const std::optional<TDeviceTable> entry = ProbeSourceImage(c.path, CountingProbe);
        ASSERT_EQ(entry.has_value(), c.probed) << c.path;
        EXPECT_EQ(probes, c.path.empty() ? 0 : 1) << c.path;
        if (!entry) continue;
        EXPECT_EQ(entry->FilePath, c.path);
        EXPECT_EQ(HasSectors(*entry), c.usable) << c.path;
    }
}

}  // namespace
}  // namespace platix
