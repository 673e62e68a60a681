// The digest a finished compressed image stores, on the in-memory backend: one
// flipped byte is found by a check and by a restore; an image without it is read
// whole and checked for its structure only.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "base/byte_access.h"
#include "copy/copy_loop.h"
#include "copy/copy_texts.h"
#include "image/image_digest.h"
#include "copy/image_sink.h"
#include "copy/image_source.h"
#include "copy/null_sink.h"
#include "copy/raw_sink.h"
#include "copy/raw_source.h"
#include "image/record_index.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

// Every part of the disk is one 64 KiB block, so the image is expected to hold three records;
// 196,608 bytes are 384 sectors of 512.
constexpr std::int64_t kBytes = 3 * 65536;

// 64 KiB of random bytes (a literal run), 64 KiB of an 18-byte pattern (matches),
// 64 KiB of zeros.
std::vector<std::uint8_t> DiskData() {
    // The zero fill already is the last third; the loops below overwrite the first two.
    std::vector<std::uint8_t> data(kBytes, 0);
    // The fixed seed makes every call return the same bytes, so a restored file can be compared
    // with a fresh DiskData().
    std::mt19937 random(3);
    for (std::int64_t i = 0; i < 65536; ++i) data[i] = static_cast<std::uint8_t>(random());
    // The literal has 18 characters, so the index stays in front of its terminating zero. 65,536 %
    // 18 is 16, so the pattern starts at its 'e'.
    for (std::int64_t i = 65536; i < 2 * 65536; ++i) data[i] = static_cast<std::uint8_t>("platix disk image "[i % 18]);
    return data;
}

// The result outlives the TestApp that produced it, so the log texts are held by value.
struct JobRun {
    CopyOutcome outcome;
    std::vector<std::string> texts;
};

class ImageDigestTest : public ::testing::Test {
protected:
    // Copies `from` onto `to`: a raw file into an image, or an image into a raw
    // file or (`to` empty) nowhere, as check does.
    JobRun Copy(const std::string& from, const std::string& to) {
        // Each copy gets its own app and log; `files` is what carries data from one copy to the
        // next.
        TestApp t;
        for (const auto& [path, data] : files) t.backend.AddFile(path, data);
        CopyLogTexts texts(t.app);
        CopyFrontEnd front;
        // The source's name alone picks the direction; the target's extension is not looked at.
        const bool image = from.ends_with(".imgc");
        const Handle in = OpenDevice(from, kGenericRead, kShareNone, kOpenExisting, kNoFlags);
        const Handle out =
            to.empty() ? kInvalidHandle : OpenDevice(to, kGenericWrite, kShareNone, kCreateAlways, kNoFlags);
        TDeviceTable source;
        source.IdentifyData.LBA = kBytes / 512;
        source.IdentifyData.SectorSize = 512;
        RawSource raw(in, kBytes, 512);
        // The last argument is true for a restore and false for a check, which has no target.
        ImageRecordSource records(in, kBytes, !to.empty());
        ImageRecordSink imageSink(out, source.IdentifyData, true, false);
        RawSink rawSink(out, true);
        NullSink nothing;
        // The sinks are unrelated types to the conditional operator, so each pointer is cast to
        // the common base. All three objects exist in every run, but just the chosen one is handed
        // to the copy.
        BlockSink* sink = to.empty() ? static_cast<BlockSink*>(&nothing)
                          : image    ? static_cast<BlockSink*>(&rawSink)
                                     : static_cast<BlockSink*>(&imageSink);
        BlockSource& src = image ? static_cast<BlockSource&>(records) : raw;
        // Braced initialisation evaluates from left to right, so the copy has ended before its log
        // texts are collected.
        JobRun run{CopyBlocks(texts, front, t.app, t.app.Stop, src, *sink, CopyExtent{kBytes, 512}), t.Texts()};
        CloseDevice(in);
        if (out != kInvalidHandle) {
            CloseDevice(out);
            // The backend dies with `t`, so the target's bytes are kept here for a later Copy to
            // read.
            files[to] = t.backend.Object(to).data;
        }
        return run;
    }

    std::map<std::string, std::vector<std::uint8_t>> files{{"/disk.img", DiskData()}};
};

// A log line has to match in full; a part of it does not count.
bool Has(const JobRun& run, const std::string& line) {
    return std::find(run.texts.begin(), run.texts.end(), line) != run.texts.end();
}

TEST_F(ImageDigestTest, AFlippedByteIsFoundByCheckAndByRestore) {
    ASSERT_EQ(Copy("/disk.img", "/good.imgc").outcome, CopyOutcome::Done);
    // A copy, because the `files` entries change while the damaged variants below are derived from
    // this one.
    const std::vector<std::uint8_t> good = files["/good.imgc"];
    ASSERT_EQ(std::string(good.begin() + kDigestAt, good.begin() + kDigestAt + 8), "pxdigest");
    EXPECT_EQ(bytes::Load64(good.data() + kDigestAt + 32), 3u);  // records
    // Byte 1,312 is the last one the header fields use. From there to the digest, and from the end
    // of the digest area to the first record at 4,096, everything must be zero.
    EXPECT_TRUE(std::all_of(good.begin() + 1313, good.begin() + kDigestAt, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(good.begin() + kDigestAt + kDigestAreaSize, good.begin() + 4096,
                            [](std::uint8_t b) { return b == 0; }));

    const JobRun check = Copy("/good.imgc", "");
    EXPECT_EQ(check.outcome, CopyOutcome::Done);
    EXPECT_TRUE(Has(check, "摘要相符: 数据与制作镜像时的数据一致."));
    const JobRun restore = Copy("/good.imgc", "/back.img");
    EXPECT_EQ(restore.outcome, CopyOutcome::Done);
    EXPECT_EQ(files["/back.img"], DiskData());

    // A record's length sits 4 bytes into it and includes its 8-byte head, so adding it to the
    // record's start gives the start of the next.
    const std::size_t second = 4096 + bytes::Load32(good.data() + 4096 + 4);
    // The offsets hit a byte inside the first record's random payload, the last byte of the second
    // record and the first byte of the second record's length.
    const struct {
        const char* name;
        std::size_t at;
    } cases[] = {
        {"literal run", 4096 + 8 + 20000},
        {"match distance", second + bytes::Load32(good.data() + second + 4) - 1},
        {"record length", second + 4},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bad = good;
        // XOR with 0xFF changes the byte whatever its value was, so no case can turn out undamaged
        // by chance.
        bad[c.at] ^= 0xFF;
        files["/bad.imgc"] = bad;
        const JobRun checked = Copy("/bad.imgc", "");
        EXPECT_EQ(checked.outcome, CopyOutcome::Terminated) << c.name;
        const JobRun restored = Copy("/bad.imgc", "/back.img");
        EXPECT_EQ(restored.outcome, CopyOutcome::Terminated) << c.name;
        // Changed literals still unpack to a block of the right size, so the digest is what
        // reveals them. For the other two cases the outcome alone is checked.
        if (std::string(c.name) == "literal run") {
            EXPECT_TRUE(Has(checked, "镜像已损坏: 数据与镜像中存储的摘要不符.")) << ::testing::PrintToString(checked.texts);
            EXPECT_TRUE(Has(restored, "写入的数据与制作镜像时的数据不同 (摘要不符)."));
        }
    }

    // An image without the tag is read whole; check says what it could check.
    std::vector<std::uint8_t> untagged = good;
    // (the digest alone: the record index's offset beside it stays)
    std::fill(untagged.begin() + kDigestAt, untagged.begin() + kIndexOffsetAt, 0);
    files["/old.imgc"] = untagged;
    const JobRun old = Copy("/old.imgc", "");
    // A missing digest is no failure: the check ends as Done and the log says that just the
    // structure was looked at.
    EXPECT_EQ(old.outcome, CopyOutcome::Done);
    EXPECT_TRUE(Has(old, "镜像中未存储摘要, 只能检查结构."));
    EXPECT_EQ(Copy("/old.imgc", "/back.img").outcome, CopyOutcome::Done);
    EXPECT_EQ(files["/back.img"], DiskData());
}

// A cancelled image stores no digest.
TEST_F(ImageDigestTest, OnlyAFinishedImageCarriesADigest) {
    TestApp t;
    t.backend.AddFile("/disk.img", DiskData());
    CopyLogTexts texts(t.app);
    // The stop flag goes up when the copy loop first lets the front end process events, so the run
    // ends before the image is finished.
    struct StopAtOnce : CopyFrontEnd {
        explicit StopAtOnce(AppState& app) : app(app) {}
        void ProcessEvents() override { app.Stop.Raise(); }
        AppState& app;
    } front(t.app);
    const Handle in = OpenDevice("/disk.img", kGenericRead, kShareNone, kOpenExisting, kNoFlags);
    // Read access is needed besides write, because ReadImageDigest later reads through this same
    // handle.
    const Handle out = OpenDevice("/c.imgc", kGenericRead | kGenericWrite, kShareNone, kCreateAlways, kNoFlags);
    TDeviceTable source;
    RawSource raw(in, kBytes, 512);
    ImageRecordSink sink(out, source.IdentifyData, true, false);
    EXPECT_EQ(CopyBlocks(texts, front, t.app, t.app.Stop, raw, sink, CopyExtent{kBytes, 512}), CopyOutcome::Cancelled);
    ImageDigest digest;
    EXPECT_FALSE(ReadImageDigest(out, digest));
}

}  // namespace
}  // namespace platix::testing
