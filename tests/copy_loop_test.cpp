// The copy loop on the in-memory backend: block sizes, progress, failures, Stop,
// null targets, flushing and compressed images, each with its exact log lines.
#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

#include "image/copy_buffers.h"
#include "base/text_format.h"
#include "copy/copy_loop.h"
#include "copy/copy_texts.h"
#include "shell/app_copy.h"
#include "shell/copy_endpoints.h"
#include "image/image_digest.h"
#include "image/image_format.h"
#include "support/scripted_front_end.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

// A 32-bit xorshift generator with a fixed default seed, so two calls with the same size give the
// same bytes and a test can rebuild its expected data. The seed must not be 0: xorshift would then
// stay at 0 and each byte would be 1. Setting the low bit keeps data bytes apart from the zeros
// that replace unreadable sectors.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint32_t seed = 7) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = seed;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24) | 1;  // never zero
    }
    return bytes;
}

// Disk-like data: text-ish runs, zero runs, a few random bytes.
std::vector<std::uint8_t> DiskLike(std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 0);
    const auto noise = Pattern(size, 99);
    for (std::size_t i = 0; i < size; ++i) {
        // Regions of 40,000 bytes repeat in a cycle of four: text, zeros, noise, zeros. Byte
        // 85,000 has region 85,000 / 40,000 = 2 and so takes noise; byte 165,000 has region 4 % 4
        // = 0 and takes text. Regions 1 and 3 keep the zeros the vector was filled with.
        const std::size_t region = (i / 40000) % 4;
        // The literal has 13 characters before its terminator, so i % 13 never picks the
        // terminator.
        if (region == 0) bytes[i] = static_cast<std::uint8_t>("platix block "[i % 13]);
        if (region == 2) bytes[i] = noise[i];
    }
    return bytes;
}

// Fixture for one job: a test picks a source and a target with the Use helpers, runs the loop,
// then compares the backend's calls, the target's bytes, the front end's records and the log. The
// helpers fill both the catalogue entry and the endpoint, and leave an open handle in the endpoint
// for the loop to use.
class CopyLoopTest : public ::testing::Test {
protected:
    MemoryBackend& Backend() { return t.backend; }
    AppState& App() { return t.app; }

    void UseSourceFile(const std::string& path, std::vector<std::uint8_t> bytes) {
        TDeviceTable entry;
        entry.IsFile = true;
        entry.FilePath = path;
        entry.FileSize = static_cast<std::int64_t>(bytes.size());
        entry.IdentifyData.SectorSize = 512;
        // Rounds up, so a partial last sector counts as a whole one: 100,000 bytes give (100,000 +
        // 511) / 512 = 196 sectors.
        entry.IdentifyData.LBA = (entry.FileSize + 511) / 512;
        // The bytes are moved away here, so their size has to be taken before this line. The
        // object must be in the backend before SetSource opens it.
        Backend().AddFile(path, std::move(bytes));
        SetSource(entry, path, kShareNone);
    }
    // An image file as the source dialog's probe describes it.
    void UseSourceImage(const std::string& path) {
        TDeviceTable entry;
        // A failed ASSERT leaves this helper only, not the test that called it; the test is marked
        // failed but goes on without a new source.
        ASSERT_TRUE(ProbeImageFile(path, entry));
        SetSource(entry, path, kShareNone);
    }
    // The returned object is the one behind the open handle, so a test can add faults or enlarge
    // it after this call. The endpoint is built from the size of the bytes passed in; a test that
    // changes the object's size later must also change the endpoint's LBA and Bytes itself.
    MemoryObject& UseSourceDisk(std::uint32_t n, std::vector<std::uint8_t> bytes, std::int64_t sectorSize = 512) {
        const auto size = static_cast<std::int64_t>(bytes.size());
        MemoryObject& disk = Backend().AddDisk(n, size, sectorSize);
        disk.data = std::move(bytes);
        TDeviceTable entry;
        entry.DevicePath = PhysicalDrivePath(n);
        entry.DeviceNumber = n;
        entry.IdentifyData.Model = "Disk " + std::to_string(n);
        entry.IdentifyData.SectorSize = sectorSize;
        entry.IdentifyData.LBA = size / sectorSize;
        SetSource(entry, entry.DevicePath, kShareRead);
        return disk;
    }
    // Target entries go to slot 2 of their table and source entries to slot 1 of theirs, each with
    // the matching selection.
    MemoryObject& UseTargetFile(const std::string& path) {
        TDeviceTable entry;
        entry.IsFile = true;
        entry.FilePath = path;
        entry.IdentifyData.SectorSize = 512;
        App().Catalogue.TargetTable[2] = entry;
        App().Catalogue.TargetSelection = 2;
        // Assigning the endpoint replaces it as a whole, so the handle has to be stored after this
        // line; in the other order it would be overwritten.
        App().Target = TargetEndpointOf(entry);
        App().Target.Device = OpenDevice(path, kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
        return Backend().Object(path);
    }
    // The disk is opened as it is, without creating or cutting it. Its size is the limit for
    // writes: with 100,000 bytes the first 64 KiB block fits, while the second would end at
    // 131,072 and fails.
    MemoryObject& UseTargetDisk(std::uint32_t n, std::int64_t size) {
        MemoryObject& disk = Backend().AddDisk(n, size);
        TDeviceTable entry;
        entry.DevicePath = PhysicalDrivePath(n);
        entry.DeviceNumber = n;
        App().Catalogue.TargetTable[2] = entry;
        App().Catalogue.TargetSelection = 2;
        App().Target = TargetEndpointOf(entry);
        App().Target.Device = OpenDevice(entry.DevicePath, kGenericRead | kGenericWrite, kShareNone, kOpenExisting, 0);
        return disk;
    }

    // Nothing is reset or reopened here. A second call in the same test runs another job on the
    // same handles, front end and log, which several tests below depend on.
    CopyOutcome Run() { return CopyBlocks(App(), front); }

    // Lists field b of the matching calls on one path, in call order. For reads and writes that is
    // the byte count, so a 100,000-byte source shows up as 65536, 34464.
    std::vector<std::int64_t> Transfers(Op op, const std::string& path) const {
        std::vector<std::int64_t> counts;
        for (const Call& c : t.backend.CallsOn(path))
            if (c.op == op) counts.push_back(c.b);
        return counts;
    }
    // The log, with the value of the average-speed line left out.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines = t.Texts();
        // With a start position of 0, rfind can match only at the beginning of the line, which
        // makes this a prefix test. The speed hangs on how often the clock is read, so tests that
        // are not about speed compare this list and not t.Texts().
        for (std::string& line : lines)
            if (line.rfind("平均速度:", 0) == 0) line = "平均速度: *";
        return lines;
    }

    // Must stay declared before front: members are built in declaration order, and front takes a
    // reference into t when it is built.
    TestApp t;
    ScriptedFrontEnd front{t.app};

private:
    void SetSource(const TDeviceTable& entry, const std::string& path, std::uint32_t share) {
        App().Catalogue.SourceTable[1] = entry;
        App().Catalogue.SourceSelection = 1;
        // The endpoint is assigned first and its handle filled in afterwards, because the
        // assignment replaces the whole endpoint. The same order holds in the target helpers.
        App().Source = SourceEndpointOf(entry);
        App().Source.Device = OpenDevice(path, kGenericRead, share, kOpenExisting, 0);
        ASSERT_NE(App().Source.Device, kInvalidHandle);
    }
};

// The block size a job starts with. Offsets, fault ranges and expected results below are multiples
// of it.
constexpr std::int64_t K64 = 65536;

TEST_F(CopyLoopTest, CopiesTheSourceInAFullAndAShortBlockAndReportsProgressAndSpeed) {
    const auto bytes = Pattern(100000);
    UseSourceFile("/in/disk.img", bytes);
    MemoryObject& target = UseTargetFile("/out/copy.img");

    EXPECT_EQ(Run(), CopyOutcome::Done);

    EXPECT_EQ(Transfers(Op::Read, "/in/disk.img"), (std::vector<std::int64_t>{65536, 34464}));
    EXPECT_EQ(target.data, bytes);
    EXPECT_EQ(front.percentTexts, (std::vector<std::string>{"66% 完成", "100% 完成"}));
    EXPECT_EQ(front.positionTexts, (std::vector<std::string>{"当前扇区: 128", "当前扇区: 195"}));
    // One entry more than the percent texts: the bar is set to 100 once more when the job ends.
    EXPECT_EQ(front.bars, (std::vector<int>{66, 100, 100}));
    EXPECT_EQ(front.positions,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{65536, 100000}, {100000, 100000}}));
    // Clock: start 1,000,000; one reading after each block, one after the flush.
    EXPECT_EQ(front.speeds, (std::vector<std::string>{"65.5 MB/s", "50.0 MB/s", "33.3 MB/s"}));
    // The log repeats the last speed shown. The clock moves 1 ms per reading, so 100,000 bytes
    // over three readings are 33.3 MB/s; the time of the flush counts in the average.
    EXPECT_EQ(t.Texts(), (std::vector<std::string>{"平均速度: 33.3 MB/s", "任务完成."}));
    EXPECT_FALSE(App().Stop.Raised());
    // The target is flushed once, after its last write.
    ASSERT_FALSE(Backend().calls.empty());
    EXPECT_EQ(Backend().CallsOf(Op::Flush).size(), 1u);
}

// Eight equal blocks advance by 12.5 percent each, so every second step is an exact tie. 12.5 goes
// to 12 and 37.5 to 38; rounding halves up would give 13 and 63 where 12 and 62 are expected.
// Eight blocks are also too few for the block size to grow.
TEST_F(CopyLoopTest, ProgressRoundsHalvesToEven) {
    UseSourceFile("/in/a.img", Pattern(8 * K64));
    UseTargetFile("/out/a.img");
    EXPECT_EQ(Run(), CopyOutcome::Done);
    // 12.5, 25, 37.5, 50, 62.5, 75, 87.5, 100
    EXPECT_EQ(front.bars, (std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100, 100}));
}

TEST_F(CopyLoopTest, CopiesASizeThatIsNoMultipleOfTheSectorSize) {
    const auto bytes = Pattern(3 * K64 + 1000);
    UseSourceFile("/in/odd.img", bytes);
    MemoryObject& target = UseTargetFile("/out/odd.img");
    EXPECT_EQ(Run(), CopyOutcome::Done);
    // The last read asks for the 1000 bytes that are left and is not rounded up to two sectors.
    // The target therefore ends up with exactly the source's 197,608 bytes.
    EXPECT_EQ(Transfers(Op::Read, "/in/odd.img"), (std::vector<std::int64_t>{K64, K64, K64, 1000}));
    EXPECT_EQ(target.data, bytes);
    EXPECT_EQ(front.positionTexts.back(), "当前扇区: 386");  // 197,608 / 512 = 385.95
    EXPECT_EQ(Log(), (std::vector<std::string>{"平均速度: *", "任务完成."}));
}

// One clock behaviour and the block sizes it must lead to. The lines are compared with the whole
// log, speed included, because the scripted clock makes the speed exact. The messages about a new
// block size are expected only where debug is set.
struct AdaptationCase {
    const char* name;
    std::int64_t tick;  // clock step per reading
    bool debug;
    std::vector<std::int64_t> reads;
    std::vector<std::string> lines;
};

// GoogleTest finds this overload through the parameter's namespace, so it has to stay in the same
// one as the struct. Without it, failure messages would show the parameter as raw bytes.
void PrintTo(const AdaptationCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface is mixed in because CopyLoopTest already derives from ::testing::Test;
// TestWithParam would bring in a second Test base.
class AdaptationTest : public CopyLoopTest, public ::testing::WithParamInterface<AdaptationCase> {};

// Expands runs of equal sizes: {{2, 10}, {1, 5}} becomes 10, 10, 5.
std::vector<std::int64_t> Blocks(std::initializer_list<std::pair<int, std::int64_t>> runs) {
    std::vector<std::int64_t> out;
    for (auto [count, size] : runs) out.insert(out.end(), count, size);
    return out;
}

TEST_P(AdaptationTest, DoublesTheBlockSizeWhileTenBlocksTakeUnderASecond) {
    const AdaptationCase& c = GetParam();
    App().DebugMode = c.debug;
    front.tick = c.tick;
    // Gives the display a speed before the job starts. Only the Backwards case still shows it at
    // the end, since no speed of its own replaces it there; the other cases overwrite it.
    App().LastSpeed = CopySpeed{9900000, 1000};  // 9.9 MB/s
    const auto bytes = Pattern(3 * 1024 * 1024);
    UseSourceDisk(0, bytes);
    MemoryObject& target = UseTargetFile("/out/disk.img");
    EXPECT_EQ(Run(), CopyOutcome::Done);
    // Both the sizes and their order are checked, so a doubling that comes one block early or late
    // fails here.
    EXPECT_EQ(Transfers(Op::Read, PhysicalDrivePath(0)), c.reads);
    EXPECT_EQ(target.data, bytes);
    EXPECT_EQ(t.Texts(), c.lines);
}

// 3 MiB: 19 blocks of 64 KiB, 10 of 128 KiB, then 256 KiB blocks (the last one cut).
const std::vector<std::int64_t> kDoubled = Blocks({{19, K64}, {10, 2 * K64}, {2, 4 * K64}, {1, K64}});

INSTANTIATE_TEST_SUITE_P(
    Clock, AdaptationTest,
    ::testing::Values(
        AdaptationCase{"Fast", 1, false, kDoubled, {"平均速度: 87.4 MB/s", "任务完成."}},
        AdaptationCase{"FastDebug",
                       1,
                       true,
                       kDoubled,
                       {"新块大小: 131,072", "新块大小: 262,144", "平均速度: 87.4 MB/s", "任务完成."}},
        // 200 ms per reading: eleven readings between two looks at the clock.
        AdaptationCase{"Slow", 200, true, Blocks({{48, K64}}), {"平均速度: 0.3 MB/s", "任务完成."}},
        // A clock set back counts as fast; the speed is never shown, so the line keeps
        // the text the display had before.
        AdaptationCase{"Backwards", -50, true, kDoubled,
                       {"新块大小: 131,072", "新块大小: 262,144", "平均速度: 9.9 MB/s", "任务完成."}}),
    [](const auto& info) { return std::string(info.param.name); });

// With a tick of 0 the clock stands still, so each group of ten blocks counts as fast and the size
// doubles whenever it may. About 320 MiB are read before blocks reach 32 MiB, and another 320 MiB
// before the next doubling is due, so 1 GiB is enough to see that one capped.
TEST_F(CopyLoopTest, ABlockSizeNeverGrowsBeyondTheCap) {
    App().DebugMode = true;
    front.tick = 0;
    UseSourceDisk(0, {}).size = 1LL << 30;  // 1 GiB of zeros, never stored
    // The helper built the endpoint from an empty byte vector, so it holds a size of zero. Both
    // the sector count and the byte count must follow the enlarged object, or the job would have
    // nothing to copy.
    App().Source.Identity.LBA = (1LL << 30) / 512;
    App().Source.Bytes = 1LL << 30;
    UseTargetFile("/out/null.img");
    EXPECT_EQ(Run(), CopyOutcome::Done);
    const auto reads = Transfers(Op::Read, PhysicalDrivePath(0));
    EXPECT_EQ(*std::max_element(reads.begin(), reads.end()), kMaxBlockSize);
    const std::vector<std::string> lines = t.Texts();
    // Guards the fixed indexes below. Line n reports doubling n + 1, so lines[7] is 65,536 * 256 =
    // 16,777,216. The doubling after the cap is still logged, with an unchanged size.
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[7], "新块大小: 16,777,216");
    EXPECT_EQ(lines[8], "新块大小: 33,554,432");  // the ninth doubling, before block 100
    EXPECT_EQ(lines[9], "新块大小: 33,554,432");  // capped from then on
    EXPECT_EQ(lines.back(), "任务完成.");
}

// One fault on the source disk and how the job must end. The range from zeroFrom up to, but not
// including, zeroTo is looked at only for a job that ends Done; leaving both at 0 says that no
// byte was lost.
struct ReadFailureCase {
    const char* name;
    Fault fault;
    std::vector<std::string> lines;
    CopyOutcome outcome;
    std::int64_t zeroFrom = 0;  // what a done job wrote as zeros
    std::int64_t zeroTo = 0;
};

void PrintTo(const ReadFailureCase& c, std::ostream* os) { *os << c.name; }

class ReadFailureTest : public CopyLoopTest, public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ReadFailureTest, FailedReadsLoseTheirUnreadableSectorsUnlessTheSourceIsGone) {
    const ReadFailureCase& c = GetParam();
    // The stored message ends in a space and the expected log line does not, so this also checks
    // that trailing blanks are cut from system texts. The code matters only to the SystemText
    // case.
    Backend().messages[31] = "连到系统上的设备没有发挥作用。 ";
    auto bytes = Pattern(4 * K64);
    MemoryObject& disk = UseSourceDisk(3, bytes);
    disk.faults.push_back(c.fault);
    MemoryObject& target = UseTargetFile("/out/disk.img");

    EXPECT_EQ(Run(), c.outcome);
    EXPECT_EQ(Log(), c.lines);
    if (c.outcome == CopyOutcome::Done) {
        // The expected target is the source with just the lost sectors blanked. Pattern never
        // yields a zero byte, so a sector blanked in the wrong place cannot pass unnoticed.
        std::fill(bytes.begin() + c.zeroFrom, bytes.begin() + c.zeroTo, 0);
        EXPECT_EQ(target.data, bytes);
    } else {
        // The cases that end otherwise fail on the second block, so exactly one block may be on
        // the target, with no zeros added after it.
        EXPECT_EQ(target.data, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + K64));
    }
}

// Faults hit the third block (offset 131,072, LBA 256) or, for the unplugged
// cases, the second (offset 65,536, LBA 128). A block that fails is read again in
// pieces and sectors: a sector that keeps failing costs 512 bytes, a failure that
// does not come back costs nothing. The copy pass skips the fourth block after the
// failed third; the second pass reads it, the third trims the failed block down to
// its bad sector.
const char* const kSkipped = "第 2 遍: 读取第一遍跳过的区域 (65,536 字节)";
// 196,608 is three blocks of 65,536: the first, the second and the fourth. The failed third block
// is not yet counted as unreadable, because its sectors have not been tried one by one.
const char* const kSkippedRead = "第 2 遍结束: 已救回 196,608 字节, 无法读取 0 字节";
const char* const kTrim = "第 3 遍: 从边缘修剪无法读取的区域 (65,536 字节)";
// 262,144 - 512 = 261,632: of the whole disk only a single sector is given up.
const char* const kTrimmed = "第 3 遍结束: 已救回 261,632 字节, 无法读取 512 字节";

// In SystemText the bad byte is 132,072, which lies in sector 257 (132,072 / 512 = 257.9), so the
// message and the zeros start at 131,584, the start of that sector. ShortWithoutCode has no error
// line, as there is no code to report, yet its sector still counts as lost. A fault ending in -1,
// 1 strikes once: the block is read again, no pass is announced and no byte is lost. The codes in
// the two unplugged cases end the job at once, without further attempts.
INSTANTIATE_TEST_SUITE_P(
    Faults, ReadFailureTest,
    ::testing::Values(
        ReadFailureCase{"IoDevice",
                        Fault{Op::Read, 131072, 131073, kErrorIoDevice},
                        {kSkipped, kSkippedRead, kTrim, kTrimmed,
                         "发生读取错误,在偏移 131,072;  LBA 256   (无法纠正的错误)", "平均速度: *",
                         "无法读取 1 个扇区 (512 字节), 已用零代替.", "任务完成."},
                        CopyOutcome::Done,
                        131072,
                        131072 + 512},
        ReadFailureCase{"SystemText",
                        Fault{Op::Read, 131072 + 1000, 131072 + 1001, kErrorGenFailure},
                        {kSkipped, kSkippedRead, kTrim, kTrimmed,
                         "发生读取错误,在偏移 131,584;  LBA 257   (连到系统上的设备没有发挥作用。)", "平均速度: *",
                         "无法读取 1 个扇区 (512 字节), 已用零代替.", "任务完成."},
                        CopyOutcome::Done,
                        131072 + 512,
                        131072 + 1024},
        ReadFailureCase{"ShortWithoutCode",
                        Fault{Op::Read, 131072, 131073, kErrorSuccess, 100},
                        {kSkipped, kSkippedRead, kTrim, kTrimmed, "平均速度: *",
                         "无法读取 1 个扇区 (512 字节), 已用零代替.", "任务完成."},
                        CopyOutcome::Done,
                        131072,
                        131072 + 512},
        ReadFailureCase{"Transient",
                        Fault{Op::Read, 131072, 131073, kErrorIoDevice, -1, 1},
                        {"平均速度: *", "任务完成."},
                        CopyOutcome::Done},
        ReadFailureCase{"SeekFailed",
                        Fault{Op::Seek, 131072, 131073, kErrorInvalidParameter, -1, 1},
                        {"源发生寻道错误, 在偏移 131,072   (系统错误 87)", "平均速度: *", "任务完成."},
                        CopyOutcome::Done},
        ReadFailureCase{"SeekKeepsFailing",
                        Fault{Op::Seek, 131072, 131073, kErrorInvalidParameter},
                        {"源发生寻道错误, 在偏移 131,072   (系统错误 87)", kSkipped, kSkippedRead, kTrim, kTrimmed,
                         "发生读取错误,在偏移 131,072;  LBA 256   (系统错误 87)", "平均速度: *",
                         "无法读取 1 个扇区 (512 字节), 已用零代替.", "任务完成."},
                        CopyOutcome::Done,
                        131072,
                        131072 + 512},
        ReadFailureCase{"UnpluggedOnRead",
                        Fault{Op::Read, 65536, 65537, kErrorDevNotExist},
                        {"发生读取错误,在偏移 65,536;  LBA 128   (系统错误 55)", "源被拔掉, 正在中止...",
                         "平均速度: *", "操作已终止, 在偏移 65,536    LBA 128"},
                        CopyOutcome::Terminated},
        ReadFailureCase{"UnpluggedOnSeek",
                        Fault{Op::Seek, 65536, 65537, kErrorFileNotFound},
                        {"源发生寻道错误, 在偏移 65,536   (系统错误 2)", "源被拔掉, 正在中止...", "平均速度: *",
                         "操作已终止, 在偏移 65,536    LBA 128"},
                        CopyOutcome::Terminated}),
    [](const auto& info) { return std::string(info.param.name); });

// The same offset gives two sector numbers: the error line cuts 21.85 to 21, the outcome line
// rounds it to 22. A sector size of 3,000 makes them differ; with 512-byte sectors the block
// offsets would divide evenly and hide it.
TEST_F(CopyLoopTest, SectorNumbersAreCutInTheReadErrorLineAndRoundedInTheOutcome) {
    UseSourceDisk(0, Pattern(30000), 3000);  // 65,536 / 3,000 = 21.85
    Backend().Object(PhysicalDrivePath(0)).faults.push_back(Fault{Op::Read, 65536, 65537, kErrorDevNotExist});
    UseTargetFile("/out/disk.img");
    // Enlarges the disk from 30,000 to 300,000 bytes, with the endpoint's two sizes to match (100
    // sectors of 3,000). Otherwise the first block would already reach the end and the fault at
    // 65,536 would never be met.
    Backend().Object(PhysicalDrivePath(0)).size = 300000;
    App().Source.Identity.LBA = 100;
    App().Source.Bytes = 100 * 3000;
    EXPECT_EQ(Run(), CopyOutcome::Terminated);
    EXPECT_EQ(Log(), (std::vector<std::string>{"发生读取错误,在偏移 65,536;  LBA 21   (系统错误 55)",
                                                "源被拔掉, 正在中止...", "平均速度: *",
                                                "操作已终止, 在偏移 65,536    LBA 22"}));
}

// One way for the second block to fail on a target. File targets get an extra line about free
// space, disk targets do not. That line ends in a full stop after a failed seek and has none after
// a failed write, so the expected strings must keep the difference.
struct WriteFailureCase {
    const char* name;
    bool diskTarget;
    Fault fault;  // on the target; a disk target of 100,000 bytes needs none
    std::vector<std::string> lines;
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

class WriteFailureTest : public CopyLoopTest, public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteFailureTest, AFailedWriteEndsTheJob) {
    const WriteFailureCase& c = GetParam();
    const auto bytes = Pattern(4 * K64);
    UseSourceFile("/in/disk.img", bytes);
    // Either kind of target has room for 100,000 bytes: a disk through its size, a file through
    // its capacity.
    MemoryObject& target = c.diskTarget ? UseTargetDisk(5, 100000) : UseTargetFile("/out/disk.img");
    if (!c.diskTarget) target.capacity = 100000;
    // A fault with the code for success stands for no fault at all. The write then falls short
    // because the room runs out, and the log gives that as system error 112, disk full.
    if (c.fault.code != kErrorSuccess) target.faults.push_back(c.fault);

    EXPECT_EQ(Run(), CopyOutcome::Terminated);
    EXPECT_EQ(Log(), c.lines);
    // What was written stays.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + K64, target.data.begin()));
}

// In all four cases the first block arrives and the second fails, so the lines name offset 65,536
// and sector 128. The seek cases strike before the second write, so the limit of 100,000 bytes
// plays no part in them.
INSTANTIATE_TEST_SUITE_P(
    Targets, WriteFailureTest,
    ::testing::Values(
        WriteFailureCase{"ShortWriteOnFile",
                         false,
                         Fault{Op::Write, 0, 0, kErrorSuccess},
                         {"发生写入错误, 在偏移 65,536   (系统错误 112)", "无法写入目标, 正在中止...",
                          "检查目标介质是否有足够的可用空间且可访问", "平均速度: *",
                          "操作已终止, 在偏移 65,536    LBA 128"}},
        WriteFailureCase{"ShortWriteOnDisk",
                         true,
                         Fault{Op::Write, 0, 0, kErrorSuccess},
                         {"发生写入错误, 在偏移 65,536   (系统错误 112)", "无法写入目标, 正在中止...", "平均速度: *",
                          "操作已终止, 在偏移 65,536    LBA 128"}},
        WriteFailureCase{"SeekOnFile",
                         false,
                         Fault{Op::Seek, 65536, 65537, kErrorInvalidParameter},
                         {"目标发生查找错误, 在偏移 65,536   (系统错误 87)", "无法写入目标, 正在中止...",
                          "检查目标介质是否有足够的可用空间且可访问.", "平均速度: *",
                          "操作已终止, 在偏移 65,536    LBA 128"}},
        WriteFailureCase{"SeekOnDisk",
                         true,
                         Fault{Op::Seek, 65536, 65537, kErrorInvalidParameter},
                         {"目标发生查找错误, 在偏移 65,536   (系统错误 87)", "无法写入目标, 正在中止...", "平均速度: *",
                          "操作已终止, 在偏移 65,536    LBA 128"}}),
    [](const auto& info) { return std::string(info.param.name); });

// All bytes were written, so the error names the end of the data, offset 100,000 and sector 195,
// and not the start of a block. The job still ends Terminated, because data that could not be
// flushed may not be on the medium.
TEST_F(CopyLoopTest, AFailedFlushIsAWriteFailure) {
    UseSourceFile("/in/disk.img", Pattern(100000));
    UseTargetFile("/out/disk.img").faults.push_back(Fault{Op::Flush, 0, 0, kErrorIoDevice});
    EXPECT_EQ(Run(), CopyOutcome::Terminated);
    EXPECT_EQ(Log(), (std::vector<std::string>{"发生写入错误, 在偏移 100,000   (无法纠正的错误)", "无法写入目标, 正在中止...",
                                                "检查目标介质是否有足够的可用空间且可访问", "平均速度: *",
                                                "操作已终止, 在偏移 100,000    LBA 195"}));
}

TEST_F(CopyLoopTest, AFlushAfterAFailedWriteAddsNoLines) {
    UseSourceFile("/in/disk.img", Pattern(4 * K64));
    MemoryObject& target = UseTargetDisk(5, 100000);
    target.faults.push_back(Fault{Op::Flush, 0, 0, kErrorIoDevice});
    EXPECT_EQ(Run(), CopyOutcome::Terminated);
    EXPECT_EQ(Log(), (std::vector<std::string>{"发生写入错误, 在偏移 65,536   (系统错误 112)", "无法写入目标, 正在中止...",
                                                "平均速度: *", "操作已终止, 在偏移 65,536    LBA 128"}));
    // Shows that the flush was really tried after the failed write. Without this check, a loop
    // that skipped the flush would pass the log comparison as well.
    EXPECT_EQ(Backend().CallsOf(Op::Flush).size(), 1u);
}

// Every block is written when the final flush begins: a Stop then cancels nothing.
TEST_F(CopyLoopTest, AStopDuringTheFinalFlushOfAWrittenJobEndsDone) {
    const auto bytes = Pattern(4 * K64);
    UseSourceFile("/in/disk.img", bytes);
    MemoryObject& target = UseTargetFile("/out/disk.img");
    // The hook runs inside the flush call, so the Stop comes after the last write and before the
    // job has its outcome.
    Backend().onCall = [&](const Call& c) {
        if (c.op == Op::Flush) App().Stop.Raise();
    };
    EXPECT_EQ(Run(), CopyOutcome::Done);
    EXPECT_EQ(target.data, bytes);
    EXPECT_EQ(Log(), (std::vector<std::string>{"平均速度: *", "任务完成."}));
}

// A Stop takes effect between blocks, never inside one: block 2 is still written, so the cancel
// line names offset 131,072 and the target holds exactly two blocks. What was written is flushed
// even though the job was cancelled.
TEST_F(CopyLoopTest, StopDuringABlockFinishesThatBlockAndCancels) {
    const auto bytes = Pattern(4 * K64);
    UseSourceFile("/in/disk.img", bytes);
    MemoryObject& target = UseTargetFile("/out/disk.img");
    front.StopDuringBlock(2);
    EXPECT_EQ(Run(), CopyOutcome::Cancelled);
    EXPECT_EQ(Log(), (std::vector<std::string>{"平均速度: *", "操作已取消, 在偏移 131,072    LBA 256"}));
    EXPECT_EQ(target.data, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 2 * K64));
    // A cancelled job lowers the flag itself. A job that ends Terminated leaves it raised, as
    // AStopDuringAFailingBlockDoesNotCancelTheNextJob checks.
    EXPECT_FALSE(App().Stop.Raised());
    EXPECT_EQ(Backend().CallsOf(Op::Flush).size(), 1u);

    // The next job starts again at offset 0 and runs to the end.
    front.onProcess = nullptr;
    // The log keeps growing over all jobs of a test, so it is emptied before the second one is
    // judged.
    t.lines.clear();
    EXPECT_EQ(Run(), CopyOutcome::Done);
    EXPECT_EQ(target.data, bytes);
    EXPECT_EQ(Log(), (std::vector<std::string>{"平均速度: *", "任务完成."}));
}

// All 1280 bytes are on the target, yet the job counts as cancelled because the Stop came while a
// block was still being processed. Compare the Stop during the final flush, which comes later and
// changes nothing. The 2.5 sectors round to the even 2, and a four-digit offset is written without
// a separator.
TEST_F(CopyLoopTest, StopDuringTheLastBlockCancelsAtTheEnd) {
    UseSourceFile("/in/small.img", Pattern(1280));
    MemoryObject& target = UseTargetFile("/out/small.img");
    front.StopDuringBlock(1);
    EXPECT_EQ(Run(), CopyOutcome::Cancelled);
    EXPECT_EQ(target.data.size(), 1280u);
    EXPECT_EQ(front.positionTexts, (std::vector<std::string>{"当前扇区: 2"}));  // 2.5 sectors
    EXPECT_EQ(Log(), (std::vector<std::string>{"平均速度: *", "操作已取消, 在偏移 1280    LBA 2"}));
}

// The Stop and the write error fall into the same block, and the error decides the outcome. The
// flag is then still raised when the second job starts, so that job has to clear it first or it
// would end before its first block.
TEST_F(CopyLoopTest, AStopDuringAFailingBlockDoesNotCancelTheNextJob) {
    UseSourceFile("/in/disk.img", Pattern(4 * K64));
    MemoryObject& target = UseTargetFile("/out/disk.img");
    // The fault strikes once, which lets the second job pass the same offset on the same target.
    target.faults.push_back(Fault{Op::Write, 65536, 65537, kErrorIoDevice, -1, 1});
    front.StopDuringBlock(2);
    EXPECT_EQ(Run(), CopyOutcome::Terminated);
    EXPECT_EQ(Log().back(), "操作已终止, 在偏移 65,536    LBA 128");
    EXPECT_TRUE(App().Stop.Raised());  // left as it was

    front.onProcess = nullptr;
    t.lines.clear();
    EXPECT_EQ(Run(), CopyOutcome::Done);
    EXPECT_EQ(Log(), (std::vector<std::string>{"平均速度: *", "任务完成."}));
}

// Pass 0 comes before the first block, so no byte is written and no speed is shown. The
// average-speed line and the outcome line are logged all the same, with offset 0.
TEST_F(CopyLoopTest, StopBeforeTheFirstBlockMovesNothing) {
    UseSourceFile("/in/disk.img", Pattern(K64));
    MemoryObject& target = UseTargetFile("/out/disk.img");
    front.StopDuringBlock(0);
    EXPECT_EQ(Run(), CopyOutcome::Cancelled);
    EXPECT_TRUE(target.data.empty());
    EXPECT_TRUE(front.speeds.empty());
    EXPECT_EQ(Log(), (std::vector<std::string>{"平均速度: *", "操作已取消, 在偏移 0    LBA 0"}));
}

// The step the job supplies to finish its target: called once, before the
// outcome, for a job that wrote everything; its failure ends the job terminated;
// a job that failed or was stopped never reaches it.
struct RecordingFinish final : TargetFinish {
    explicit RecordingFinish(TestApp& t) : t(t) {}
    std::int64_t CopyEnd() const override { return end; }
    // Notes how many log lines exist at the time of the call, from which the test works out where
    // in the job the step ran. The returned result is what the test chose beforehand.
    bool Finish(CopyObserver&) override {
        ++calls;
        linesBefore = t.Texts().size();
        return result;
    }
    TestApp& t;
    // The offset from which the finishing step owns the target. With 0 the blocks are written as
    // usual: the WriteFails case still meets its fault at 65,536.
    std::int64_t end = 0;
    bool result = true;
    int calls = 0;
    std::size_t linesBefore = 0;
};

// Each value changes one thing in an otherwise good job: the step's result, a Stop in block 2 or a
// fault on the second write. WritesAll changes nothing.
enum class JobRoad { WritesAll, FinishFails, StoppedEarly, WriteFails };
struct FinishCase {
    const char* name;
    JobRoad road;
    CopyOutcome outcome;
    int calls;
    std::string lastLine;
};
class TargetFinishTest : public CopyLoopTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(TargetFinishTest, RunsOnlyAfterAJobThatWroteEverythingAndDecidesItsEnd) {
    const FinishCase& c = GetParam();
    UseSourceFile("/in/disk.img", Pattern(4 * K64));
    MemoryObject& target = UseTargetDisk(5, 4 * K64);
    RecordingFinish finish(t);
    finish.result = c.road != JobRoad::FinishFails;
    if (c.road == JobRoad::StoppedEarly) front.StopDuringBlock(2);
    if (c.road == JobRoad::WriteFails) target.faults.push_back(Fault{Op::Write, K64, K64 + 1, kErrorIoDevice});
    // Run() passes no finishing step, so the tests that need one call the longer form of
    // CopyBlocks and hand over the log texts, the state and the Stop flag themselves.
    CopyLogTexts texts(App());
    EXPECT_EQ(CopyBlocks(texts, front, App(), App().Stop, &finish), c.outcome) << c.name;
    EXPECT_EQ(finish.calls, c.calls) << c.name;
    EXPECT_EQ(Log().back(), c.lastLine) << c.name;
    // Before the average speed and the outcome.
    if (c.calls) {
        // Exactly two lines may follow the step: the average speed and the outcome. The step
        // therefore runs while the outcome is still open and can turn it into Terminated.
        EXPECT_EQ(finish.linesBefore, Log().size() - 2) << c.name;
    }
}

// FinishFails names offset 262,144, the end of all four blocks, because the copying itself
// succeeded and only the step failed. The other two failing roads stop at their own offsets and
// show 0 calls.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetFinishTest,
    ::testing::Values(FinishCase{"WritesAll", JobRoad::WritesAll, CopyOutcome::Done, 1, "任务完成."},
                      FinishCase{"FinishFails", JobRoad::FinishFails, CopyOutcome::Terminated, 1,
                                 "操作已终止, 在偏移 262,144    LBA 512"},
                      FinishCase{"StoppedEarly", JobRoad::StoppedEarly, CopyOutcome::Cancelled, 0,
                                 "操作已取消, 在偏移 131,072    LBA 256"},
                      FinishCase{"WriteFails", JobRoad::WriteFails, CopyOutcome::Terminated, 0,
                                 "操作已终止, 在偏移 65,536    LBA 128"}),
    [](const auto& info) { return std::string(info.param.name); });

// Where the finishing step takes over, the blocks stop reaching the target.
TEST_F(CopyLoopTest, TheBlocksStopWhereTheFinishingStepTakesOver) {
    const auto bytes = Pattern(4 * K64);
    UseSourceFile("/in/disk.img", bytes);
    MemoryObject& target = UseTargetDisk(5, 4 * K64);
    App().Target.Bytes = 4 * K64;
    RecordingFinish finish(t);
    // The step takes over at 131,072, so blocks one and two are written and blocks three and four
    // are not. The job still counts as having written everything: the step is called and the
    // outcome is Done.
    finish.end = 2 * K64;
    CopyLogTexts texts(App());
    EXPECT_EQ(CopyBlocks(texts, front, App(), App().Stop, &finish), CopyOutcome::Done);
    EXPECT_EQ(finish.calls, 1);
    EXPECT_EQ(target.data, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 2 * K64));
}

class NullTargetTest : public CopyLoopTest, public ::testing::WithParamInterface<const char*> {};

// Writes and the flush are left out for such a target, while reading, progress and speed go on as
// usual, which makes it a way to time the source alone.
TEST_P(NullTargetTest, ANullRawTargetReceivesNothingYetTheSourceIsRead) {
    UseSourceFile("/in/disk.img", Pattern(3 * K64));
    const std::string path = std::string("/out/") + GetParam();
    MemoryObject& target = UseTargetFile(path);
    EXPECT_EQ(Run(), CopyOutcome::Done);
    EXPECT_EQ(Transfers(Op::Read, "/in/disk.img").size(), 3u);
    EXPECT_TRUE(Transfers(Op::Write, path).empty());
    EXPECT_TRUE(Backend().CallsOf(Op::Flush).empty());
    EXPECT_TRUE(target.data.empty());
    // One speed per block and none for a flush. With a flush there would be a fourth, as the first
    // test shows with three speeds for two blocks.
    EXPECT_EQ(front.speeds.size(), 3u);
    EXPECT_EQ(Log(), (std::vector<std::string>{"平均速度: *", "任务完成."}));
}

INSTANTIATE_TEST_SUITE_P(Names, NullTargetTest, ::testing::Values("null.img", "NULL.IMG", "Null.Img"));

// The whole last path component has to match, after a forward slash or a backslash, with the
// ending img or imgc. A longer name, a further ending or a directory of that name does not count.
TEST(NullTargetName, IsTheFileNameInAnyLetterCase) {
    EXPECT_TRUE(IsNullTargetName("null.img"));
    EXPECT_TRUE(IsNullTargetName("/data/NULL.imgc"));
    EXPECT_TRUE(IsNullTargetName("C:\\images\\Null.ImgC"));
    EXPECT_FALSE(IsNullTargetName(""));
    EXPECT_FALSE(IsNullTargetName("/data/notnull.img"));
    EXPECT_FALSE(IsNullTargetName("/data/null.img.bak"));
    EXPECT_FALSE(IsNullTargetName("/null.img/disk.img"));
}

// Halves go up here: 0.25 is an exact tie and becomes 0.3, where the progress bar would round to
// even. The rounding may carry into a new digit (999.95 becomes 1000.0), and thousands are not
// grouped. The second argument replaces only the decimal point.
TEST(SpeedText, HasOneDecimalAndTheUsersSeparator) {
    EXPECT_EQ(FormatSpeed(65.536, "."), "65.5 MB/s");
    EXPECT_EQ(FormatSpeed(50, "."), "50.0 MB/s");
    EXPECT_EQ(FormatSpeed(0, "."), "0.0 MB/s");
    EXPECT_EQ(FormatSpeed(0.04, "."), "0.0 MB/s");
    EXPECT_EQ(FormatSpeed(0.05, "."), "0.1 MB/s");
    EXPECT_EQ(FormatSpeed(0.25, "."), "0.3 MB/s");
    EXPECT_EQ(FormatSpeed(9.96, "."), "10.0 MB/s");
    EXPECT_EQ(FormatSpeed(999.95, "."), "1000.0 MB/s");
    EXPECT_EQ(FormatSpeed(1234.56, ","), "1234,6 MB/s");
}

// The front end throws while block 2 is being processed, so only the first 65,536 bytes count. The
// loop must flush, log its speed and outcome lines and still let the exception through to the
// caller.
TEST_F(CopyLoopTest, AnExceptionStillEndsTheJobWithItsOutcomeLine) {
    UseSourceFile("/in/disk.img", Pattern(4 * K64));
    UseTargetFile("/out/disk.img");
    front.onProcess = [](int pass) {
        if (pass == 2) throw std::runtime_error("front end failed");
    };
    EXPECT_THROW(Run(), std::runtime_error);
    EXPECT_EQ(Log(), (std::vector<std::string>{"平均速度: *", "操作已终止, 在偏移 65,536    LBA 128"}));
    EXPECT_EQ(Backend().CallsOf(Op::Flush).size(), 1u);
}


// Offsets of the block records of an image held in memory.
// The records' offsets, up to the record index a finished image ends with.
std::vector<std::size_t> RecordOffsets(const std::vector<std::uint8_t>& image) {
    std::vector<std::size_t> offsets;
    // The records start right after the 4096-byte header.
    std::size_t at = 4096;
    std::uint64_t indexAt = 0;
    // The 8 bytes at 1576 hold the offset of the record index, so the image needs at least 1584
    // bytes before they can be read. Zero, or an offset past the end of the image, means there is
    // no usable index, and the walk runs to the end of the bytes.
    if (image.size() >= 1584) std::memcpy(&indexAt, image.data() + 1576, 8);
    const std::size_t end = indexAt != 0 && indexAt <= image.size() ? indexAt : image.size();
    // A record begins with a 4-byte marker and a 4-byte length, so at least 8 bytes must be left
    // to read both.
    while (at + 8 <= end) {
        offsets.push_back(at);
        std::uint32_t length;
        std::memcpy(&length, image.data() + at + 4, 4);
        // The length covers the whole record, marker and length field included, so adding it leads
        // straight to the next one. A record of zeros, for example, is 16 bytes long.
        at += length;
    }
    return offsets;
}

// Works in two jobs: SaveImage writes a compressed image, Restore reads it back. Between the two a
// test may change the image's bytes or add faults to it in the backend.
class CompressedImageTest : public CopyLoopTest {
protected:
    // Saves `bytes` as a compressed image through a job of its own.
    const std::vector<std::uint8_t>& SaveImage(const std::vector<std::uint8_t>& bytes) {
        // The result refers to the data held by the backend, not to a copy. A test that wants to
        // compare or change the image later has to copy it first.
        UseSourceFile("/in/disk.img", bytes);
        MemoryObject& image = UseTargetFile("/out/disk.imgc");
        EXPECT_EQ(Run(), CopyOutcome::Done);
        EndJob();
        return image.data;
    }
    // Restores "/out/disk.imgc" into "/out/back.img".
    MemoryObject& Restore() {
        // The image is probed here, at the time of the restore, so a header changed after saving
        // is the one that counts. The outcome of the job is not returned; tests read it from the
        // last log line.
        UseSourceImage("/out/disk.imgc");
        MemoryObject& target = UseTargetFile("/out/back.img");
        Run();
        return target;
    }
    // Both handles are closed so that the image just written can be opened again as a source, and
    // the log is emptied so that the next job's lines stand alone.
    void EndJob() {
        CloseDevice(App().Source.Device);
        CloseDevice(App().Target.Device);
        t.lines.clear();
    }

    // 64 KiB blocks: data, zeros, data, zeros, then a short block of data.
    const std::vector<std::uint8_t> original = [] {
        std::vector<std::uint8_t> bytes = DiskLike(4 * K64 + 5120);
        // The two fills are needed because DiskLike alone leaves data in both blocks: noise from
        // 80,000 to 119,999 in the second, text and noise in the fourth. Only a block that is zero
        // throughout becomes a zero record.
        std::fill(bytes.begin() + K64, bytes.begin() + 2 * K64, 0);
        std::fill(bytes.begin() + 3 * K64, bytes.begin() + 4 * K64, 0);
        return bytes;
    }();
};

TEST_F(CompressedImageTest, RoundTripRestoresEveryByte) {
    const std::vector<std::uint8_t> image = SaveImage(original);
    ASSERT_GT(image.size(), 4096u);
    EXPECT_EQ(std::string(image.begin() + 1, image.begin() + 7), "Platix");
    const auto records = RecordOffsets(image);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(std::string(image.begin() + records[0], image.begin() + records[0] + 4), "lol!");
    // The two markers tell the record kinds apart: a block with data is stored compressed, a block
    // of zeros as a bare 16-byte record without its content.
    EXPECT_EQ(std::string(image.begin() + records[1], image.begin() + records[1] + 4), "omg!");
    EXPECT_EQ(records[2] - records[1], 16u);

    // The backend's call list also holds the calls of the saving job. Remembering its length
    // limits the check below to the seeks of the restore.
    const std::size_t before = Backend().calls.size();
    MemoryObject& back = Restore();
    EXPECT_EQ(back.data, original);
    EXPECT_EQ(Log(), (std::vector<std::string>{"摘要相符: 数据与制作镜像时的数据一致.", "平均速度: *", "任务完成."}));
    // The used-blocks note (none here) and the stored digest are read, the image is
    // positioned once past its header and then read in sequence; after the last
    // record the header is asked whether what follows is a section it names.
    std::vector<std::int64_t> seeks;
    for (std::size_t i = before; i < Backend().calls.size(); ++i)
        if (Backend().calls[i].op == Op::Seek && Backend().calls[i].path == "/out/disk.imgc")
            seeks.push_back(Backend().calls[i].a);
    EXPECT_EQ(seeks, (std::vector<std::int64_t>{1584, 1536, 4096, 1576}));
}

// Both jobs use the same open handle. If the second did not cut the file back to offset 0, its
// records would land behind or among those of the first.
TEST_F(CompressedImageTest, ASecondJobStartsAFreshImage) {
    UseSourceFile("/in/disk.img", original);
    MemoryObject& image = UseTargetFile("/out/disk.imgc");
    EXPECT_EQ(Run(), CopyOutcome::Done);
    // A copy is needed because the second job rewrites image.data in place.
    const std::vector<std::uint8_t> first = image.data;
    EXPECT_EQ(Run(), CopyOutcome::Done);
    EXPECT_EQ(image.data, first);
    const auto truncates = Backend().CallsOf(Op::Truncate);
    ASSERT_EQ(truncates.size(), 2u);
    EXPECT_EQ(truncates[1].a, 0);  // cut at offset 0
}

// Unlike the raw null target, a compressed one does receive its 4096-byte header. No record, index
// or flush follows.
TEST_F(CompressedImageTest, ANullImageHoldsOnlyTheHeader) {
    UseSourceFile("/in/disk.img", original);
    MemoryObject& image = UseTargetFile("/out/NULL.imgc");
    EXPECT_EQ(Run(), CopyOutcome::Done);
    EXPECT_EQ(image.data.size(), 4096u);
    EXPECT_EQ(Transfers(Op::Write, "/out/NULL.imgc"), (std::vector<std::int64_t>{4096}));
    EXPECT_TRUE(Backend().CallsOf(Op::Flush).empty());
    EXPECT_EQ(Log(), (std::vector<std::string>{"平均速度: *", "任务完成."}));
}

TEST_F(CompressedImageTest, AFailedHeaderWriteEndsTheJobBeforeTheFirstBlock) {
    UseSourceFile("/in/disk.img", original);
    // 100 bytes are less than the 4096-byte header, so its write falls short. The source must not
    // have been read by then, and the error line carries no offset, since no block was under way.
    UseTargetFile("/out/disk.imgc").capacity = 100;
    EXPECT_EQ(Run(), CopyOutcome::Terminated);
    EXPECT_TRUE(Transfers(Op::Read, "/in/disk.img").empty());
    EXPECT_EQ(Log(), (std::vector<std::string>{"写入错误: 系统错误 112", "无法写入目标, 正在中止...",
                                                "检查目标介质是否有足够的可用空间且可访问", "平均速度: *",
                                                "操作已终止, 在偏移 0    LBA 0"}));
}

// The number of sectors the image header announces.
void SetHeaderSectors(std::vector<std::uint8_t>& image, std::int64_t sectors) {
    // The header keeps the count as an 8-byte integer at offset 1280. Each sector stands for 512
    // bytes of the restored disk.
    std::memcpy(image.data() + 1280, &sectors, sizeof sectors);
}

// One kind of damage to a finished image, the log it must cause and how much of the disk is
// restored before the job gives up.
struct DamageCase {
    const char* name;
    // Changes the image whose record offsets are given.
    std::function<void(std::vector<std::uint8_t>&, const std::vector<std::size_t>&)> damage;
    std::vector<std::string> lines;
    std::int64_t restored;  // bytes on the target that match the original
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedImageTest : public CompressedImageTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedImageTest, EndsTheJobTerminatedAfterTheRestoredBlocks) {
    const DamageCase& c = GetParam();
    std::vector<std::uint8_t> image = SaveImage(original);
    c.damage(image, RecordOffsets(image));
    // Only the copy was damaged so far. It has to be put back before Restore, which probes and
    // opens whatever the backend holds.
    Backend().Object("/out/disk.imgc").data = image;

    MemoryObject& back = Restore();
    EXPECT_EQ(Log(), c.lines);
    // The exact size matters as much as the content: nothing of the damaged block, and no zeros in
    // its place, may reach the target.
    ASSERT_EQ(static_cast<std::int64_t>(back.data.size()), c.restored);
    EXPECT_TRUE(std::equal(back.data.begin(), back.data.end(), original.begin()));
}

// The offset in each outcome is the end of the last good block: cutting at records[3] leaves three
// whole records, 196,608 bytes. In the header cases the announced size is 100 * 512 = 51,200,
// inside the first block; 192 * 512 = 98,304, inside the second, a zero block; and 256 * 512 =
// 131,072, exactly where the third record starts. A compressed block that is too long counts as a
// bad payload, while a zero block or a surplus record counts as a bad block header.
INSTANTIATE_TEST_SUITE_P(
    Images, DamagedImageTest,
    ::testing::Values(
        DamageCase{"CutAfterARecord",
                   [](auto& image, const auto& records) { image.resize(records[3]); },
                   {"源镜像文件提前结束: 镜像被截断, 正在中止.", "平均速度: *", "操作已终止, 在偏移 196,608    LBA 384"},
                   3 * K64},
        DamageCase{"CutInsideAPayload",
                   [](auto& image, const auto& records) { image.resize(records[2] + 20); },
                   {"压缩的源文件被截断 (文件在一个记录的中间结束), 正在中止.", "平均速度: *", "操作已终止, 在偏移 131,072    LBA 256"},
                   2 * K64},
        DamageCase{"UnknownMarker",
                   [](auto& image, const auto& records) { std::memcpy(image.data() + records[1], "abc!", 4); },
                   {"无法解压缩块标头数据. 源文件已损坏, 正在中止.", "平均速度: *",
                    "操作已终止, 在偏移 65,536    LBA 128"},
                   K64},
        DamageCase{"BadPayload",
                   [](auto& image, const auto& records) {
                       // Scramble the compressed stream of the first record.
                       for (std::size_t i = records[0] + 12; i < records[1]; ++i) image[i] = 0xFF;
                   },
                   {"无法解压缩数据. 源文件已损坏, 正在中止.", "平均速度: *", "操作已终止, 在偏移 0    LBA 0"},
                   0},
        // A header announcing fewer sectors than the records hold: nothing beyond
        // the announced size is written, and the job does not report success.
        DamageCase{"HeaderEndsInsideACompressedBlock",
                   [](auto& image, const auto&) { SetHeaderSectors(image, 100); },
                   {"无法解压缩数据. 源文件已损坏, 正在中止.", "平均速度: *", "操作已终止, 在偏移 0    LBA 0"},
                   0},
        DamageCase{"HeaderEndsInsideAZeroBlock",
                   [](auto& image, const auto&) { SetHeaderSectors(image, 192); },
                   {"无法解压缩块标头数据. 源文件已损坏, 正在中止.", "平均速度: *",
                    "操作已终止, 在偏移 65,536    LBA 128"},
                   K64},
        DamageCase{"HeaderEndsBeforeTheLastRecords",
                   [](auto& image, const auto&) { SetHeaderSectors(image, 256); },
                   {"无法解压缩块标头数据. 源文件已损坏, 正在中止.", "平均速度: *",
                    "操作已终止, 在偏移 131,072    LBA 256"},
                   2 * K64}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompressedImageTest, AnImageThatCannotBePositionedPastItsHeaderMovesNothing) {
    SaveImage(original);
    // 4096 is where the first record starts. The log speaks of offset 0 all the same, because it
    // counts in bytes of the restored disk and not in bytes of the image file.
    Backend().Object("/out/disk.imgc").faults.push_back(Fault{Op::Seek, 4096, 4097, kErrorInvalidParameter});
    MemoryObject& back = Restore();
    EXPECT_TRUE(back.data.empty());
    EXPECT_EQ(Log(), (std::vector<std::string>{"源在偏移量 0 处发生寻道错误: 系统错误 87", "正在中止...", "平均速度: *",
                                                "操作已终止, 在偏移 0    LBA 0"}));
}

// Blocks read and compressed ahead of a failing write never reach the target, and
// what their reading reported never reaches the log.
TEST_F(CompressedImageTest, AFailedWriteDropsTheBlocksCompressedAhead) {
    App().CodecThreads = 3;
    const std::vector<std::uint8_t> bytes = DiskLike(8 * K64);
    // A good image of the same bytes serves as the model: it tells where the third record begins,
    // and its first part is what the failed job must have written.
    const std::vector<std::uint8_t> whole = SaveImage(bytes);
    const auto records = RecordOffsets(whole);
    ASSERT_EQ(records.size(), 8u);

    // Block 3 (offset 131,072) cannot be written; block 4 reads with an error.
    UseSourceFile("/in/again.img", bytes);
    // Block 4 starts at 196,608. Its error would add log lines if the loop reported blocks as they
    // are read and not when their turn to be written comes.
    Backend().Object("/in/again.img").faults.push_back(Fault{Op::Read, 3 * K64, 3 * K64 + 1, kErrorIoDevice});
    MemoryObject& image = UseTargetFile("/out/again.imgc");
    image.faults.push_back(
        Fault{Op::Write, static_cast<std::int64_t>(records[2]), static_cast<std::int64_t>(records[2]) + 1, 112});
    // At block 3's turn the workers get time to finish the blocks read after it;
    // the outcome must not depend on it.
    front.onProcess = [](int pass) {
        if (pass == 3) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };

    EXPECT_EQ(Run(), CopyOutcome::Terminated);
    EXPECT_EQ(Log(), (std::vector<std::string>{"发生写入错误, 在偏移 131,072   (系统错误 112)", "无法写入目标, 正在中止...",
                                                "检查目标介质是否有足够的可用空间且可访问", "平均速度: *",
                                                "操作已终止, 在偏移 131,072    LBA 256"}));
    // Without this check the test could pass with a loop that never reads ahead, and the log
    // comparison would then prove nothing.
    EXPECT_GT(Transfers(Op::Read, "/in/again.img").size(), 3u);  // blocks after block 3 were read
    // The records before block 3, under a header without a digest: the job did not end done.
    std::vector<std::uint8_t> expected(whole.begin(), whole.begin() + records[2]);
    // Clears only the digest area in the model. The remaining header bytes and the first two
    // records have to match the finished image exactly.
    std::fill_n(expected.begin() + kDigestAt, kDigestAreaSize, 0);
    EXPECT_EQ(image.data, expected);
}

// Each record is the encoder's output for its block, whatever thread built it.
TEST_F(CompressedImageTest, RecordsDoNotDependOnTheNumberOfCodecThreads) {
    // 40 full blocks and a short one of 777 bytes, with two zero blocks in between, so compressed,
    // zero and short records all pass through the workers.
    std::vector<std::uint8_t> bytes = DiskLike(40 * K64 + 777);
    std::fill(bytes.begin() + 7 * K64, bytes.begin() + 9 * K64, 0);
    App().CodecThreads = 1;
    const std::vector<std::uint8_t> one = SaveImage(bytes);
    for (int threads : {2, 5}) {
        App().CodecThreads = threads;
        // Each thread count gets its own source and target paths, so no run can touch the objects
        // of another.
        UseSourceFile("/in/disk" + std::to_string(threads) + ".img", bytes);
        MemoryObject& image = UseTargetFile("/out/disk" + std::to_string(threads) + ".imgc");
        EXPECT_EQ(Run(), CopyOutcome::Done);
        EXPECT_EQ(image.data, one) << threads << " threads";
        // Closes this round's handles before the next round stores new ones in the endpoints.
        EndJob();
    }
}

}  // namespace
}  // namespace platix::testing
