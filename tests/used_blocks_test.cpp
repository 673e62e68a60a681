// Used-blocks jobs on the in-memory backend: a disk source with a scripted map of
// what its file systems use (some used blocks are zeros) imaged, restored and
// cloned onto a disk full of other data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "image/image_format.h"
#include "image/image_used_map.h"
#include "shell/app_copy.h"
#include "support/scripted_front_end.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

constexpr std::int64_t kMiB = 1048576;
// Longer than the longest block, so a free run is cut into several zero runs.
constexpr std::int64_t kDiskBytes = 40 * kMiB + 12288;

// The used space: a boot area, a run of zeros that is data, a long free run, a
// piece cut at odd sector bounds, and the disk's last sectors.
ByteRanges UsedMap() {
    ByteRanges used;
    used.Add(0, 65536);
    used.Add(kMiB, 131072);  // all zeros in the source: data nonetheless
    used.Add(3 * kMiB + 512, 700 * 1024 + 1536);
    used.Add(38 * kMiB, 3 * 4096);
    used.Add(kDiskBytes - 4096, 4096);
    return used;
}

std::vector<std::uint8_t> Pattern(std::int64_t size, unsigned seed) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(((i * seed) + i / 991) | 1);
    return bytes;
}

std::vector<std::uint8_t> SourceBytes() {
    std::vector<std::uint8_t> bytes = Pattern(kDiskBytes, 131);
    std::fill_n(bytes.begin() + kMiB, 131072, 0);
    return bytes;
}

// `inUsed` where the map uses the byte, `inFree` elsewhere.
std::vector<std::uint8_t> Mix(const std::vector<std::uint8_t>& inUsed, const std::vector<std::uint8_t>& inFree) {
    std::vector<std::uint8_t> out = inFree;
    const ByteRanges used = UsedMap();
    for (const ByteRange& r : used.Ranges())
        std::copy_n(inUsed.begin() + r.Start, r.Length, out.begin() + r.Start);
    return out;
}

// Where the two differ first, or -1.
std::int64_t FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return static_cast<std::int64_t>(std::min(a.size(), b.size()));
    const auto m = std::mismatch(a.begin(), a.end(), b.begin());
    return m.first == a.end() ? -1 : m.first - a.begin();
}

class UsedBlocksTest : public ::testing::Test {
protected:
    UsedBlocksTest() {
        t.backend.AddDisk(1, kDiskBytes).data = SourceBytes();
        t.backend.AddDisk(2, kDiskBytes).data = Dirty();
        t.app.ProbeUsage = [this](Handle, std::int64_t length, std::uint32_t sectorSize, SourceUsage& usage,
                                  UsageUnknownWhy& why) {
            ++probes;
            EXPECT_EQ(length, kDiskBytes);
            EXPECT_EQ(sectorSize, 512u);
            if (!probeWorks) {
                why = {UsageUnknownReason::NoTable};
                return false;
            }
            usage.Used = UsedMap();
            usage.Partitions = {{1, kMiB, 40 * kMiB, "ext4", "", kMiB, false, {}}};
            return true;
        };
    }

    static std::vector<std::uint8_t> Dirty() { return Pattern(kDiskBytes, 77); }
    static TDeviceTable Disk(std::uint32_t n) {
        TDeviceTable entry;
        entry.DevicePath = PhysicalDrivePath(n);
        entry.DeviceNumber = n;
        entry.IdentifyData.Model = "Disk " + std::to_string(n);
        entry.IdentifyData.SectorSize = 512;
        entry.IdentifyData.LBA = kDiskBytes / 512;
        entry.IdentifyData.BusType = 7;
        return entry;
    }
    static TDeviceTable NewFile(const std::string& path) {
        TDeviceTable entry = EmptyFileEntry();
        entry.FilePath = path;
        return entry;
    }
    static TDeviceTable Image(const std::string& path) {
        TDeviceTable entry;
        EXPECT_TRUE(ProbeImageFile(path, entry));
        return entry;
    }

    // One job from `source` to `target`; its log lines.
    std::vector<std::string> Run(const TDeviceTable& source, const TDeviceTable& target,
                                 JobResult expected = JobResult::Done) {
        const std::size_t before = t.lines.size();
        t.app.Catalogue.SourceTable[1] = source;
        t.app.Catalogue.SourceSelection = 1;
        t.app.Catalogue.TargetTable[1] = target;
        t.app.Catalogue.TargetSelection = 1;
        EXPECT_TRUE(OpenCopyHandles(t.app).Opened);
        EXPECT_EQ(StartCopy(t.app, front), expected);
        CloseCopyHandles(t.app);
        std::vector<std::string> lines = t.Texts();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
        return lines;
    }
    std::vector<std::uint8_t>& Bytes(const std::string& path) { return t.backend.Object(path).data; }
    std::vector<std::uint8_t>& DiskBytes(std::uint32_t n) { return Bytes(PhysicalDrivePath(n)); }

    TestApp t;
    ScriptedFrontEnd front{t.app};
    int probes = 0;
    bool probeWorks = true;
};

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(UsedBlocksTest, AnImageRestoredKeepsOrZeroesTheTargetsFreeSpace) {
    const std::vector<std::string> imaged = Run(Disk(1), NewFile("/img/d.imgc"));
    EXPECT_EQ(probes, 1);
    EXPECT_TRUE(Has(imaged, "分区 1: ext4, 41.94 MB, 已用 1048.57 KB")) << ::testing::PrintToString(imaged);
    EXPECT_EQ(imaged.back(), "任务完成.");
    // Progress and time left count what is read, not the disk.
    ASSERT_FALSE(front.positions.empty());
    EXPECT_EQ(front.positions.back().first, UsedMap().TotalBytes());
    EXPECT_EQ(front.positions.back().second, UsedMap().TotalBytes());
    // Free space costs a zero run: the image is small.
    EXPECT_LT(Bytes("/img/d.imgc").size(), static_cast<std::size_t>(kMiB));

    const Handle h = OpenDevice("/img/d.imgc", kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    UsedBlocksNote note;
    ASSERT_TRUE(ReadUsedBlocksNote(h, note));
    EXPECT_EQ(note.BytesImaged, UsedMap().TotalBytes());
    ByteRanges stored;
    EXPECT_EQ(ReadImageUsedMap(h, kDiskBytes, stored), UsedMapRead::Valid);
    EXPECT_EQ(stored, UsedMap());
    CloseDevice(h);

    const struct {
        bool zeroFree;
        bool verify;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {false, false, Mix(SourceBytes(), Dirty())},
        {false, true, Mix(SourceBytes(), Dirty())},
        {true, false, Mix(SourceBytes(), std::vector<std::uint8_t>(kDiskBytes))},
    };
    for (const auto& c : cases) {
        DiskBytes(2) = Dirty();
        t.app.ZeroFree = c.zeroFree;
        t.app.VerifyAfterWrite = c.verify;
        const std::vector<std::string> restored = Run(Image("/img/d.imgc"), Disk(2));
        EXPECT_EQ(restored.back(), "任务完成.") << c.zeroFree << ::testing::PrintToString(restored);
        EXPECT_TRUE(Has(restored, "摘要相符: 数据与制作镜像时的数据一致."));
        if (c.verify) {
            EXPECT_TRUE(Has(restored, "校验完成: 目标与写入的数据一致."));
        }
        EXPECT_EQ(FirstDifference(DiskBytes(2), c.expected), -1) << c.zeroFree;
    }
}

TEST_F(UsedBlocksTest, ACloneWritesTheUsedBytesAndVerifiesOnlyThem) {
    const struct {
        bool zeroFree;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {false, Mix(SourceBytes(), Dirty())},
        {true, Mix(SourceBytes(), std::vector<std::uint8_t>(kDiskBytes))},
    };
    for (const auto& c : cases) {
        DiskBytes(2) = Dirty();
        t.app.ZeroFree = c.zeroFree;
        t.app.VerifyAfterWrite = true;
        const std::vector<std::string> lines = Run(Disk(1), Disk(2));
        EXPECT_TRUE(Has(lines, "校验完成: 目标与写入的数据一致.")) << ::testing::PrintToString(lines);
        EXPECT_EQ(lines.back(), "任务完成.");
        EXPECT_EQ(FirstDifference(DiskBytes(2), c.expected), -1) << c.zeroFree;
    }
}

// All sectors, or a disk whose use cannot be mapped, is copied as it is.
TEST_F(UsedBlocksTest, EverySectorIsCopiedWithoutAMap) {
    const struct {
        bool allSectors;
        bool probeWorks;
        int probes;
    } cases[] = {{true, true, 0}, {false, false, 1}};
    for (const auto& c : cases) {
        probes = 0;
        probeWorks = c.probeWorks;
        t.app.AllSectors = c.allSectors;
        const std::vector<std::string> imaged = Run(Disk(1), NewFile("/img/all.imgc"));
        EXPECT_EQ(probes, c.probes);
        EXPECT_EQ(Has(imaged, "无法确定已用空间 (没有可读的分区表); 复制所有扇区."), !c.probeWorks);
        const Handle h = OpenDevice("/img/all.imgc", kGenericRead, kShareRead, kOpenExisting, kNoFlags);
        UsedBlocksNote note;
        EXPECT_FALSE(ReadUsedBlocksNote(h, note));
        CloseDevice(h);
        DiskBytes(2) = Dirty();
        Run(Image("/img/all.imgc"), Disk(2));
        EXPECT_EQ(FirstDifference(DiskBytes(2), SourceBytes()), -1);
    }
}

// The records alone, read as any reader reads them, give the source with its
// free space zeroed; a damaged map makes a restore write every zero run.
TEST_F(UsedBlocksTest, TheRecordsStandAloneAndADamagedMapIsIgnored) {
    Run(Disk(1), NewFile("/img/d.imgc"));
    const std::vector<std::uint8_t> zeroedFree = Mix(SourceBytes(), std::vector<std::uint8_t>(kDiskBytes));
    {
        const Handle h = OpenDevice("/img/d.imgc", kGenericRead, kShareRead, kOpenExisting, kNoFlags);
        ASSERT_EQ(SeekTo(h, kImageHeaderSize), kImageHeaderSize);
        CopyBuffers buffers;
        std::vector<std::uint8_t> restored;
        std::int64_t blockSize = 0;
        while (static_cast<std::int64_t>(restored.size()) < kDiskBytes) {
            ASSERT_EQ(ReadBlockRecord(h, buffers, blockSize, kDiskBytes - static_cast<std::int64_t>(restored.size())),
                      RecordOutcome::Restored);
            restored.insert(restored.end(), buffers.DataBuffer.get(), buffers.DataBuffer.get() + blockSize);
        }
        EXPECT_EQ(FirstDifference(restored, zeroedFree), -1);
        CloseDevice(h);
    }

    // One byte of the section changed: its hash no longer holds.
    UsedBlocksNote note;
    const Handle h = OpenDevice("/img/d.imgc", kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    ASSERT_TRUE(ReadUsedBlocksNote(h, note));
    CloseDevice(h);
    Bytes("/img/d.imgc")[static_cast<std::size_t>(note.MapOffset + 30)] ^= 1;
    DiskBytes(2) = Dirty();
    const std::vector<std::string> restored = Run(Image("/img/d.imgc"), Disk(2));
    EXPECT_TRUE(Has(restored, "镜像中的已用空间表已损坏: 所有零块都将写入目标.")) << ::testing::PrintToString(restored);
    EXPECT_EQ(restored.back(), "任务完成.");
    EXPECT_EQ(FirstDifference(DiskBytes(2), zeroedFree), -1);

    // Bytes after the records that the header does not name are damage, as before.
    Bytes("/img/d.imgc")[static_cast<std::size_t>(note.MapOffset + 30)] ^= 1;
    std::vector<std::uint8_t>& image = Bytes("/img/d.imgc");
    std::memset(image.data() + kUsedNoteAt, 0, kUsedNoteSize);
    const std::vector<std::string> damaged = Run(Image("/img/d.imgc"), Disk(2), JobResult::Terminated);
    EXPECT_TRUE(Has(damaged, "无法解压缩块标头数据. 源文件已损坏, 正在中止.")) << ::testing::PrintToString(damaged);
}

// A section holds exactly what was encoded; anything it does not hold is refused.
TEST(UsedMapSection, RoundTripsAndRefusesWhatDoesNotHold) {
    const ByteRanges used = UsedMap();
    const std::vector<std::uint8_t> good = EncodeUsedMapSection(used);
    ByteRanges back;
    ASSERT_TRUE(DecodeUsedMapSection(good.data(), static_cast<std::int64_t>(good.size()), kDiskBytes, back));
    EXPECT_EQ(back, used);
    ByteRanges none;
    const std::vector<std::uint8_t> empty = EncodeUsedMapSection(none);
    EXPECT_TRUE(DecodeUsedMapSection(empty.data(), static_cast<std::int64_t>(empty.size()), kDiskBytes, back));
    EXPECT_TRUE(back.Empty());

    struct Case {
        const char* what;
        std::size_t at;  // the byte changed; past the end: the section is cut there instead
    };
    const Case cases[] = {
        {"another tag", 3},
        {"another version", 8},
        {"another count", 16},
        {"a range start", 24 + 16 * 2 + 1},
        {"the hash", good.size() - 1},
        {"cut short", good.size() - 1 + good.size()},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = good;
        if (c.at < bytes.size())
            bytes[c.at] ^= 0x10;
        else
            bytes.resize(c.at - bytes.size());
        EXPECT_FALSE(DecodeUsedMapSection(bytes.data(), static_cast<std::int64_t>(bytes.size()), kDiskBytes, back))
            << c.what;
        EXPECT_TRUE(back.Empty()) << c.what;
    }
    // Ranges past the image it is read for are refused too.
    EXPECT_FALSE(DecodeUsedMapSection(good.data(), static_cast<std::int64_t>(good.size()), kDiskBytes - 512, back));
}

}  // namespace
}  // namespace platix::testing
