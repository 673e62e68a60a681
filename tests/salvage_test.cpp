// Going over failed blocks again on the in-memory backend: only the sectors that
// stay unreadable become zeros, each run of them gets one read-error line, the job
// sums them up before its outcome and the map file shows them; a source that goes
// away and a Stop during the retry end the job as they do between blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "copy/copy_loop.h"
#include "copy/copy_plan.h"
#include "copy/copy_texts.h"
#include "copy/raw_sink.h"
#include "copy/raw_source.h"
#include "copy/rescue_map.h"
#include "support/scripted_front_end.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

constexpr std::int64_t K64 = 65536;
constexpr std::int64_t M32 = 32 * 1024 * 1024;

std::vector<std::uint8_t> NonZeroPattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 2463534242u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24) | 1;
    }
    return bytes;
}

// Blocks of one fixed length, whatever the loop asks: a test reaches a 32 MiB block
// without copying the hundred blocks the loop needs to grow to it.
struct FixedBlocks final : BlockSource {
    FixedBlocks(BlockSource& inner, std::int64_t blockSize, std::int64_t total)
        : inner(inner), blockSize(blockSize), total(total) {}
    bool ReadBlock(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                   std::int64_t& length) override {
        length = std::min(blockSize, total - position);
        return inner.ReadBlock(events, breaks, position, data, length);
    }
    BlockSource& inner;
    std::int64_t blockSize;
    std::int64_t total;
};

struct ZeroRange {
    std::int64_t from;
    std::int64_t to;
};

struct SalvageCase {
    const char* name;
    std::int64_t diskBytes;
    std::int64_t sectorSize;
    std::int64_t blockSize;
    std::vector<Fault> faults;
    int stopAtPass;  // -1: never; pass 0 comes before the first block
    CopyOutcome outcome;
    std::vector<std::string> lines;
    std::int64_t written;          // bytes the target holds afterwards
    std::vector<ZeroRange> zeros;  // of those, the ones that must be zeros; all others are the source's
    std::string mapRanges;         // the map file after its header lines
    // With a rescue in passes (a raw target takes positioned writes) and its limits;
    // without, a failed block is gone over at once.
    bool passes = false;
    RescueLimits limits = {};
};

void PrintTo(const SalvageCase& c, std::ostream* os) { *os << c.name; }

class SalvageTest : public ::testing::TestWithParam<SalvageCase> {};

TEST_P(SalvageTest, LosesOnlyTheSectorsThatStayUnreadable) {
    const SalvageCase& c = GetParam();
    TestApp t;
    const std::string diskPath = PhysicalDrivePath(0);
    MemoryObject& disk = t.backend.AddDisk(0, c.diskBytes, c.sectorSize);
    disk.data = NonZeroPattern(static_cast<std::size_t>(c.diskBytes));
    disk.faults = c.faults;
    t.backend.AddFile("/out/copy.img");
    const Handle in = OpenDevice(diskPath, kGenericRead, kShareRead, kOpenExisting, 0);
    const Handle out = OpenDevice("/out/copy.img", kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
    ASSERT_NE(in, kInvalidHandle);
    ASSERT_NE(out, kInvalidHandle);

    RawSource raw(in, c.diskBytes, c.sectorSize);
    FixedBlocks source(raw, c.blockSize, c.diskBytes);
    RawSink sink(out, true);
    CopyLogTexts texts(t.app);
    RescueMap map;
    map.SourceBytes = c.diskBytes;
    MappingEvents events(texts, map);
    ScriptedFrontEnd front(t.app);
    front.onProcess = [&](int pass) {
        if (pass == c.stopAtPass) t.app.Stop.Raise();
    };
    CopyExtent extent;
    extent.TotalBytes = c.diskBytes;
    extent.SectorSize = c.sectorSize;

    RescueRun rescue(c.diskBytes, c.sectorSize, c.limits, true);
    RescueHook hook;
    if (c.passes) {
        raw.UseRescue(&rescue);
        hook = RescueHook{&rescue, &raw};
    }
    EXPECT_EQ(CopyBlocks(events, front, t.app, t.app.Stop, source, sink, extent, nullptr, hook), c.outcome);

    std::vector<std::string> lines = t.Texts();
    for (std::string& line : lines)
        if (line.rfind("平均速度:", 0) == 0) line = "平均速度: *";
    EXPECT_EQ(lines, c.lines);

    std::vector<std::uint8_t> expected(disk.data.begin(), disk.data.begin() + c.written);
    for (const ZeroRange& z : c.zeros) std::fill(expected.begin() + z.from, expected.begin() + z.to, 0);
    const std::vector<std::uint8_t>& target = t.backend.Object("/out/copy.img").data;
    EXPECT_EQ(target.size(), expected.size());
    EXPECT_TRUE(target == expected) << "the target differs from the source beyond the unreadable sectors";

    const std::string text = FormatRescueMap(map);
    const std::string header = "#      pos        size  status\n";
    ASSERT_NE(text.find(header), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find(header) + header.size()), c.mapRanges);
    if (c.stopAtPass >= 0) {
        EXPECT_GT(front.passes, c.stopAtPass) << "the retry gave the front end no turn";
    }
}

Fault BadRead(std::int64_t from, std::int64_t to, std::uint32_t code = kErrorIoDevice) {
    return Fault{Op::Read, from, to, code, -1, -1};
}

RescueLimits Limits(std::int64_t maxReadErrors, bool scrape = true, std::int64_t maxTimeMs = 0) {
    RescueLimits limits;
    limits.MaxReadErrors = maxReadErrors;
    limits.Scrape = scrape;
    limits.MaxTimeMs = maxTimeMs;
    return limits;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SalvageTest,
    ::testing::Values(
        // Sector 39,063 of a block of 32 MiB.
        SalvageCase{"OneBadSectorInA32MiBBlock",
                    M32,
                    512,
                    M32,
                    {BadRead(20000256 + 100, 20000256 + 101)},
                    -1,
                    CopyOutcome::Done,
                    {"发生读取错误,在偏移 20,000,256;  LBA 39,063   (无法纠正的错误)", "平均速度: *",
                     "无法读取 1 个扇区 (512 字节), 已用零代替.", "任务完成."},
                    M32,
                    {{20000256, 20000256 + 512}},
                    "0x00000000  0x01312E00  +\n"
                    "0x01312E00  0x00000200  -\n"
                    "0x01313000  0x00CED000  +\n"},
        // Sectors 126 to 130: the first two end the first piece of 64 KiB, the
        // others begin the second; one run, one line.
        SalvageCase{"ARangeAcrossAPieceBoundary",
                    4 * K64,
                    512,
                    4 * K64,
                    {BadRead(K64 - 1000, K64 + 1100)},
                    -1,
                    CopyOutcome::Done,
                    {"发生读取错误,在偏移 64,512;  LBA 126   (无法纠正的错误)", "平均速度: *",
                     "无法读取 5 个扇区 (2560 字节), 已用零代替.", "任务完成."},
                    4 * K64,
                    {{K64 - 1024, K64 + 1536}},
                    "0x00000000  0x0000FC00  +\n"
                    "0x0000FC00  0x00000A00  -\n"
                    "0x00010600  0x0002FA00  +\n"},
        SalvageCase{"AFullyUnreadableBlock",
                    6 * K64,
                    512,
                    2 * K64,
                    {BadRead(2 * K64, 4 * K64)},
                    -1,
                    CopyOutcome::Done,
                    {"发生读取错误,在偏移 131,072;  LBA 256   (无法纠正的错误)", "平均速度: *",
                     "无法读取 256 个扇区 (131,072 字节), 已用零代替.", "任务完成."},
                    6 * K64,
                    {{2 * K64, 4 * K64}},
                    "0x00000000  0x00020000  +\n"
                    "0x00020000  0x00020000  -\n"
                    "0x00040000  0x00020000  +\n"},
        // Two runs in one block, each with its own line; sectors of 4,096 bytes.
        SalvageCase{"SectorsOf4096Bytes",
                    4 * K64,
                    4096,
                    4 * K64,
                    {BadRead(100000, 100001), BadRead(200000, 200001, kErrorGenFailure)},
                    -1,
                    CopyOutcome::Done,
                    {"发生读取错误,在偏移 98,304;  LBA 24   (无法纠正的错误)",
                     "发生读取错误,在偏移 196,608;  LBA 48   (系统错误 31)", "平均速度: *",
                     "无法读取 2 个扇区 (8192 字节), 已用零代替.", "任务完成."},
                    4 * K64,
                    {{98304, 98304 + 4096}, {196608, 196608 + 4096}},
                    "0x00000000  0x00018000  +\n"
                    "0x00018000  0x00001000  -\n"
                    "0x00019000  0x00017000  +\n"
                    "0x00030000  0x00001000  -\n"
                    "0x00031000  0x0000F000  +\n"},
        // A bad sector in the second piece, then the source is gone at the fourth:
        // the block is given up unwritten, its bad sector never reported.
        SalvageCase{"ASourceThatGoesAwayDuringTheRetry",
                    8 * K64,
                    512,
                    4 * K64,
                    {BadRead(4 * K64 + 70000, 4 * K64 + 70001),
                     BadRead(4 * K64 + 200000, 4 * K64 + 200001, kErrorDevNotExist)},
                    -1,
                    CopyOutcome::Terminated,
                    {"发生读取错误,在偏移 458,752;  LBA 896   (系统错误 55)", "源被拔掉, 正在中止...",
                     "平均速度: *", "操作已终止, 在偏移 262,144    LBA 512"},
                    4 * K64,
                    {},
                    "0x00000000  0x00040000  +\n"
                    "0x00040000  0x00040000  ?\n"},
        // Pass 2 comes before the second block, pass 3 is the first break of its
        // retry: the block is given up, nothing of it is written.
        SalvageCase{"StopDuringARetry",
                    4 * K64,
                    512,
                    2 * K64,
                    {BadRead(2 * K64 + 5000, 2 * K64 + 5001)},
                    3,
                    CopyOutcome::Cancelled,
                    {"平均速度: *", "操作已取消, 在偏移 131,072    LBA 256"},
                    2 * K64,
                    {},
                    "0x00000000  0x00020000  +\n"
                    "0x00020000  0x00020000  ?\n"},
        // A read that fails once and then works loses nothing and says nothing.
        SalvageCase{"AFailureThatDoesNotComeBack",
                    4 * K64,
                    512,
                    4 * K64,
                    {Fault{Op::Read, 3000, 3001, kErrorIoDevice, -1, 1}},
                    -1,
                    CopyOutcome::Done,
                    {"平均速度: *", "任务完成."},
                    4 * K64,
                    {},
                    "0x00000000  0x00040000  +\n"},
        // Rescue in passes. Sectors 129 and 206 of the second block: the copy pass
        // marks the block non-trimmed and skips the third, pass 2 reads the third,
        // trimming reads the failed block from both edges up to the two bad
        // sectors, scraping reads what lies between them.
        SalvageCase{"PassesSkipTrimAndScrape",
                    8 * K64,
                    512,
                    K64,
                    {BadRead(K64 + 1000, K64 + 1001), BadRead(105472 + 7, 105472 + 8)},
                    -1,
                    CopyOutcome::Done,
                    {"第 2 遍: 读取第一遍跳过的区域 (65,536 字节)", "第 2 遍结束: 已救回 458,752 字节, 无法读取 0 字节",
                     "第 3 遍: 从边缘修剪无法读取的区域 (65,536 字节)",
                     "第 3 遍结束: 已救回 484,352 字节, 无法读取 1024 字节",
                     "第 4 遍: 逐扇区读取其余区域 (38,912 字节)",
                     "第 4 遍结束: 已救回 523,264 字节, 无法读取 1024 字节",
                     "发生读取错误,在偏移 66,048;  LBA 129   (无法纠正的错误)",
                     "发生读取错误,在偏移 105,472;  LBA 206   (无法纠正的错误)", "平均速度: *",
                     "无法读取 2 个扇区 (1024 字节), 已用零代替.", "任务完成."},
                    8 * K64,
                    {{66048, 66048 + 512}, {105472, 105472 + 512}},
                    "0x00000000  0x00010200  +\n"
                    "0x00010200  0x00000200  -\n"
                    "0x00010400  0x00009800  +\n"
                    "0x00019C00  0x00000200  -\n"
                    "0x00019E00  0x00066200  +\n",
                    true},
        // The same without scraping: what trimming leaves stays non-scraped, as zeros.
        SalvageCase{"NoScrapeLeavesTheInsideNonScraped",
                    8 * K64,
                    512,
                    K64,
                    {BadRead(K64 + 1000, K64 + 1001), BadRead(105472 + 7, 105472 + 8)},
                    -1,
                    CopyOutcome::Done,
                    {"第 2 遍: 读取第一遍跳过的区域 (65,536 字节)", "第 2 遍结束: 已救回 458,752 字节, 无法读取 0 字节",
                     "第 3 遍: 从边缘修剪无法读取的区域 (65,536 字节)",
                     "第 3 遍结束: 已救回 484,352 字节, 无法读取 1024 字节",
                     "放弃区域, 在偏移 66,560, 38,912 字节 (未逐扇区读取)",
                     "发生读取错误,在偏移 66,048;  LBA 129   (无法纠正的错误)",
                     "发生读取错误,在偏移 105,472;  LBA 206   (无法纠正的错误)", "平均速度: *",
                     "无法读取 2 个扇区 (1024 字节), 已用零代替.", "任务完成."},
                    8 * K64,
                    {{66048, 105472 + 512}},
                    "0x00000000  0x00010200  +\n"
                    "0x00010200  0x00000200  -\n"
                    "0x00010400  0x00009800  /\n"
                    "0x00019C00  0x00000200  -\n"
                    "0x00019E00  0x00066200  +\n",
                    true,
                    Limits(kDefaultMaxReadErrors, false)},
        // A source dead from 1 MiB to its end (2 MiB) with a limit of 12 failed reads:
        // the good half is copied, the retries end at the limit and the rest is
        // given up as it stands, zeros on the target.
        SalvageCase{"ADeadTailEndsAtTheReadLimit",
                    32 * K64,
                    512,
                    K64,
                    {BadRead(16 * K64, 32 * K64)},
                    -1,
                    CopyOutcome::Done,
                    {"第 2 遍: 读取第一遍跳过的区域 (524,288 字节)", "已达到读取错误上限 (12 次), 不再重试.",
                     "第 2 遍结束: 已救回 1,048,576 字节, 无法读取 0 字节",
                     "放弃区域, 在偏移 1,048,576, 1,048,576 字节 (部分未尝试, 部分未修剪或未逐扇区读取)",
                     "平均速度: *", "任务完成."},
                    32 * K64,
                    {{16 * K64, 32 * K64}},
                    "0x00000000  0x00100000  +\n"
                    "0x00100000  0x00090000  *\n"
                    "0x00190000  0x00010000  ?\n"
                    "0x001A0000  0x00010000  *\n"
                    "0x001B0000  0x00010000  ?\n"
                    "0x001C0000  0x00010000  *\n"
                    "0x001D0000  0x00010000  ?\n"
                    "0x001E0000  0x00010000  *\n"
                    "0x001F0000  0x00010000  ?\n",
                    true,
                    Limits(12)},
        // The same tail with a time limit of 40 ms on a clock that moves 1 ms each time
        // it is read (the limit is looked at before every read of the rescue): it is
        // reached in the copy pass, which reads its good blocks on but tries nothing
        // more; no later pass runs.
        SalvageCase{"ADeadTailEndsAtTheTimeLimit",
                    32 * K64,
                    512,
                    K64,
                    {BadRead(16 * K64, 32 * K64)},
                    -1,
                    CopyOutcome::Done,
                    {"已达到时间上限 (40 毫秒), 不再重试.",
                     "放弃区域, 在偏移 1,048,576, 1,048,576 字节 (部分未尝试, 部分未修剪或未逐扇区读取)",
                     "平均速度: *", "任务完成."},
                    32 * K64,
                    {{16 * K64, 32 * K64}},
                    "0x00000000  0x00100000  +\n"
                    "0x00100000  0x00010000  *\n"
                    "0x00110000  0x00010000  ?\n"
                    "0x00120000  0x00010000  *\n"
                    "0x00130000  0x00010000  ?\n"
                    "0x00140000  0x00010000  *\n"
                    "0x00150000  0x00010000  ?\n"
                    "0x00160000  0x00010000  *\n"
                    "0x00170000  0x00010000  ?\n"
                    "0x00180000  0x00010000  *\n"
                    "0x00190000  0x00070000  ?\n",
                    true,
                    Limits(0, true, 40)},
        // Stop during trimming, after its first sector: the job ends cancelled; the
        // map keeps that sector copied and the rest of the failed block non-trimmed.
        SalvageCase{"StopDuringTrimming",
                    8 * K64,
                    512,
                    K64,
                    {BadRead(K64 + 1000, K64 + 1001)},
                    12,
                    CopyOutcome::Cancelled,
                    {"第 2 遍: 读取第一遍跳过的区域 (65,536 字节)", "第 2 遍结束: 已救回 458,752 字节, 无法读取 0 字节",
                     "第 3 遍: 从边缘修剪无法读取的区域 (65,536 字节)",
                     "第 3 遍结束: 已救回 459,264 字节, 无法读取 0 字节", "平均速度: *",
                     "操作已取消, 在偏移 524,288    LBA 1024"},
                    8 * K64,
                    {{66048, 2 * K64}},
                    "0x00000000  0x00010200  +\n"
                    "0x00010200  0x0000FE00  *\n"
                    "0x00020000  0x00060000  +\n",
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// A damaged map says what is wrong and on which line, as a fact and in words.
TEST(RescueMapTest, ADamagedMapNamesItsFaultAndLine) {
    using F = RescueMapFaultKind;
    const struct {
        const char* text;
        RescueMapFault fault;
        const char* words;
    } cases[] = {
        {"# c\n0x0 + 1 x\n", {F::NotPositionLine, 2}, "第 2 行: 不是当前位置行"},
        {"0x0 +\n0x0 0x200\n", {F::NotRangeLine, 2}, "第 2 行: 不是 \"位置 大小 状态\" 行"},
        {"0x0 +\n0x0 0x200 +\n0x400 0x200 -\n", {F::RangeNotAdjoining, 3}, "第 3 行: 范围不与前一个范围相接"},
        {"# only a comment\n0x0 +\n", {F::NoRanges, 0}, "映射文件不含任何范围"},
    };
    for (const auto& c : cases) {
        RescueMapFault fault;
        EXPECT_FALSE(ParseRescueMap(c.text, fault).has_value()) << c.words;
        EXPECT_EQ(fault.Kind, c.fault.Kind) << c.words;
        EXPECT_EQ(fault.Line, c.fault.Line) << c.words;
        std::string error;
        EXPECT_FALSE(ParseRescueMap(c.text, error).has_value());
        EXPECT_EQ(error, c.words);
    }
    EXPECT_EQ(RescueMapFaultText({F::TooManyRanges, 7}), "第 7 行: 范围太多");
}

// A map for every outcome reads as ddrescue writes one: header, the current
// position and status, then the ranges in order.
TEST(RescueMapTest, TheFileStartsWithItsHeaderAndThePositionLine) {
    RescueMap map;
    map.SourceBytes = 4 * K64;
    map.Unreadable = {{K64, 512}};
    map.Done = 2 * K64;
    map.Outcome = CopyOutcome::Cancelled;
    map.Ended = true;
    EXPECT_EQ(FormatRescueMap(map),
              "# Mapfile. Created by Platix 1.20\n"
              "# current_pos  current_status  current_pass\n"
              "0x00020000     ?               1\n"
              "#      pos        size  status\n"
              "0x00000000  0x00010000  +\n"
              "0x00010000  0x00000200  -\n"
              "0x00010200  0x0000FE00  +\n"
              "0x00020000  0x00020000  ?\n");
    map.Done = map.SourceBytes;
    map.Outcome = CopyOutcome::Done;
    EXPECT_EQ(FormatRescueMap(map).substr(0, 111),
              "# Mapfile. Created by Platix 1.20\n"
              "# current_pos  current_status  current_pass\n"
              "0x00000000     +               1\n");
    EXPECT_EQ(map.UnreadableBytes(), 512);
    // A job that never ran has tried nothing.
    RescueMap untouched;
    untouched.SourceBytes = 1000;
    EXPECT_NE(FormatRescueMap(untouched).find("0x00000000  0x000003E8  ?\n"), std::string::npos);
}

}  // namespace
}  // namespace platix::testing
