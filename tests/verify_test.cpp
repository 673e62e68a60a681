// Verify after write on the in-memory backend: a target that reads back one
// different byte is caught at its block, also where a cache would hide it.
#include <gtest/gtest.h>

#include <algorithm>

#include "copy/copy_loop.h"
#include "copy/copy_texts.h"
#include "image/image_digest.h"
#include "copy/raw_sink.h"
#include "copy/raw_source.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

constexpr std::int64_t kBytes = 3 * kVerifyChunk + 4096;

struct VerifyRun {
    CopyOutcome outcome;
    std::vector<std::string> texts;
};

// Copies a file of kBytes onto /t.img, which reads back `corruptAt` inverted (-1:
// none), through a cache that holds what was written when `cached`.
// `stopAtFlush`: Stop is pressed during the final flush.
VerifyRun CopyVerified(std::int64_t corruptAt, bool cached, bool dropFails = false, bool stopAtFlush = false) {
    TestApp t;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(kBytes));
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    t.backend.AddFile("/s.img", data);
    MemoryObject& target = t.backend.AddFile("/t.img");
    target.cacheWrites = cached;
    if (corruptAt >= 0) {
        target.corruptFrom = corruptAt;
        target.corruptTo = corruptAt + 1;
    }
    if (dropFails) target.faults.push_back({Op::DropCache, 0, INT64_MAX, kErrorIoDevice});
    if (stopAtFlush)
        t.backend.onCall = [&](const Call& c) {
            if (c.op == Op::Flush) t.app.Stop.Raise();
        };
    t.app.Source.Device = OpenDevice("/s.img", kGenericRead, kShareNone, kOpenExisting, kNoFlags);
    t.app.Target.Device = OpenDevice("/t.img", kGenericRead | kGenericWrite, kShareNone, kOpenExisting, kNoFlags);
    RawSource source(t.app.Source.Device, kBytes, 512);
    RawSink sink(t.app.Target.Device, true);
    RawSource readBack(t.app.Target.Device, kBytes, 512);
    CopyLogTexts texts(t.app);
    CopyFrontEnd front;
    const CopyOutcome outcome = CopyBlocks(texts, front, t.app, t.app.Stop, source, sink, CopyExtent{kBytes, 512}, &readBack);
    return {outcome, t.Texts()};
}

bool Has(const VerifyRun& run, const std::string& line) {
    return std::find(run.texts.begin(), run.texts.end(), line) != run.texts.end();
}

TEST(VerifyTest, ADifferentByteOnReadBackNamesItsBlock) {
    const struct {
        std::int64_t corruptAt;
        bool cached;
        const char* line;
    } cases[] = {
        {-1, false, "校验完成: 目标与写入的数据一致."},
        {-1, true, "校验完成: 目标与写入的数据一致."},
        {5, false, "校验失败: 目标与写入的数据不同, 在偏移 0"},
        {2 * kVerifyChunk + 100, false, "校验失败: 目标与写入的数据不同, 在偏移 67,108,864"},
        // The cache holds the right bytes; only the device's are read.
        {kVerifyChunk + 1, true, "校验失败: 目标与写入的数据不同, 在偏移 33,554,432"},
        {kBytes - 1, true, "校验失败: 目标与写入的数据不同, 在偏移 100,663,296"},
    };
    for (const auto& c : cases) {
        const VerifyRun run = CopyVerified(c.corruptAt, c.cached);
        EXPECT_TRUE(Has(run, "正在校验...")) << c.corruptAt;
        EXPECT_TRUE(Has(run, c.line)) << c.corruptAt << " " << ::testing::PrintToString(run.texts);
        EXPECT_EQ(run.outcome, c.corruptAt < 0 ? CopyOutcome::Done : CopyOutcome::Terminated) << c.corruptAt;
    }
}

// A read-back that cannot bypass the cache is no pass.
// Every block is written when Stop comes during the final flush: the log says that
// only the verify is undone, and the job that was to verify is cancelled.
TEST(VerifyTest, AStopDuringTheFinalFlushLeavesOnlyTheVerifyUndone) {
    const VerifyRun run = CopyVerified(-1, false, false, true);
    EXPECT_EQ(run.outcome, CopyOutcome::Cancelled);
    EXPECT_TRUE(Has(run, "校验已停止: 数据已全部写入目标, 但未校验完."));
    EXPECT_FALSE(Has(run, "正在校验..."));
}

TEST(VerifyTest, AReadBackThroughTheCacheIsNotAccepted) {
    const VerifyRun run = CopyVerified(-1, true, true);
    EXPECT_EQ(run.outcome, CopyOutcome::Terminated);
    EXPECT_TRUE(std::any_of(run.texts.begin(), run.texts.end(), [](const std::string& line) {
        return line.rfind("无法从设备读回目标, 校验失败: ", 0) == 0;
    })) << ::testing::PrintToString(run.texts);
    EXPECT_FALSE(Has(run, "校验完成: 目标与写入的数据一致."));
}

}  // namespace
}  // namespace platix::testing
