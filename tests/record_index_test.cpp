// The record index a finished compressed image carries after its records, on the
// in-memory backend: what it holds, that the image still restores and checks as
// before, and the index walked from the record headers when there is none or it is
// damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "base/byte_access.h"
#include "copy/copy_loop.h"
#include "copy/copy_texts.h"
#include "image/image_digest.h"
#include "image/image_format.h"
#include "copy/image_sink.h"
#include "copy/image_source.h"
#include "copy/null_sink.h"
#include "copy/raw_sink.h"
#include "copy/raw_source.h"
#include "image/record_index.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

constexpr std::int64_t kBytes = 24 * 65536;

// Random bytes, text, zeros and a pattern in turns of 64 KiB, so that the image has
// compressed records and zero records of several sizes.
std::vector<std::uint8_t> DiskData() {
    std::vector<std::uint8_t> data(kBytes, 0);
    std::mt19937 random(7);
    for (std::int64_t i = 0; i < kBytes; ++i) {
        switch ((i / 65536) % 4) {
            case 0: data[i] = static_cast<std::uint8_t>(random()); break;
            case 1: data[i] = static_cast<std::uint8_t>("record index test "[i % 18]); break;
            case 3: data[i] = static_cast<std::uint8_t>(i % 7 == 0 ? i : 0); break;
            default: break;
        }
    }
    return data;
}

struct JobRun {
    CopyOutcome outcome;
    std::vector<std::string> texts;
};

bool Has(const JobRun& run, const std::string& line) {
    return std::find(run.texts.begin(), run.texts.end(), line) != run.texts.end();
}

class RecordIndexTest : public ::testing::Test {
protected:
    // A raw file into an image, or an image into a raw file or (`to` empty) nowhere.
    JobRun Copy(const std::string& from, const std::string& to) {
        TestApp t;
        for (const auto& [path, data] : files) t.backend.AddFile(path, data);
        CopyLogTexts texts(t.app);
        CopyFrontEnd front;
        const bool image = from.ends_with(".imgc");
        const Handle in = OpenDevice(from, kGenericRead, kShareNone, kOpenExisting, kNoFlags);
        const Handle out =
            to.empty() ? kInvalidHandle : OpenDevice(to, kGenericWrite, kShareNone, kCreateAlways, kNoFlags);
        TDeviceTable source;
        source.IdentifyData.LBA = kBytes / 512;
        source.IdentifyData.SectorSize = 512;
        RawSource raw(in, kBytes, 512);
        ImageRecordSource records(in, kBytes, !to.empty());
        ImageRecordSink imageSink(out, source.IdentifyData, true, false);
        RawSink rawSink(out, true);
        NullSink nothing;
        BlockSink* sink = to.empty() ? static_cast<BlockSink*>(&nothing)
                          : image    ? static_cast<BlockSink*>(&rawSink)
                                     : static_cast<BlockSink*>(&imageSink);
        BlockSource& src = image ? static_cast<BlockSource&>(records) : raw;
        JobRun run{CopyBlocks(texts, front, t.app, t.app.Stop, src, *sink, CopyExtent{kBytes, 512}), t.Texts()};
        CloseDevice(in);
        if (out != kInvalidHandle) {
            CloseDevice(out);
            files[to] = t.backend.Object(to).data;
        }
        return run;
    }

    RecordIndex Load(const std::vector<std::uint8_t>& image, bool walkOnly = false) {
        TestApp t;
        t.backend.AddFile("/i.imgc", image);
        const Handle h = OpenDevice("/i.imgc", kGenericRead, kShareNone, kOpenExisting, kNoFlags);
        RecordIndex index = walkOnly ? WalkRecords(h, kBytes) : LoadRecordIndex(h, kBytes);
        CloseDevice(h);
        return index;
    }

    std::vector<std::uint8_t> Image() {
        EXPECT_EQ(Copy("/disk.img", "/good.imgc").outcome, CopyOutcome::Done);
        return files["/good.imgc"];
    }

    std::map<std::string, std::vector<std::uint8_t>> files{{"/disk.img", DiskData()}};
};

bool SameRecords(const RecordIndex& a, const RecordIndex& b) {
    if (a.Records.size() != b.Records.size()) return false;
    for (std::size_t k = 0; k < a.Records.size(); ++k) {
        const IndexedRecord& x = a.Records[k];
        const IndexedRecord& y = b.Records[k];
        if (x.SourceAt != y.SourceAt || x.FileAt != y.FileAt || x.BlockLength != y.BlockLength ||
            x.RecordLength != y.RecordLength || x.Zeros != y.Zeros)
            return false;
    }
    return true;
}

TEST_F(RecordIndexTest, AFinishedImageEndsWithItsIndex) {
    const std::vector<std::uint8_t> image = Image();
    const RecordIndex index = Load(image);
    ASSERT_EQ(index.Origin, IndexOrigin::Stored);
    ASSERT_GE(index.Records.size(), 4u);
    EXPECT_EQ(index.WalkEnd, kBytes);
    // The header names the index, which starts where the records end and runs to
    // the end of the file with its footer.
    const auto indexAt = static_cast<std::int64_t>(bytes::Load64(image.data() + kIndexOffsetAt));
    EXPECT_EQ(indexAt, index.RecordsEnd);
    EXPECT_EQ(std::string(image.begin() + indexAt, image.begin() + indexAt + 8), "pxrindex");
    EXPECT_EQ(static_cast<std::int64_t>(image.size()),
              indexAt + kIndexHeadSize + static_cast<std::int64_t>(index.Records.size()) * kIndexEntrySize +
                  kIndexFooterSize);
    EXPECT_EQ(std::string(image.end() - kIndexFooterSize, image.end() - kIndexFooterSize + 8), "pxindend");
    // The digest area is as before; only the index's offset follows it.
    EXPECT_EQ(std::string(image.begin() + kDigestAt, image.begin() + kDigestAt + 8), "pxdigest");
    EXPECT_TRUE(std::all_of(image.begin() + kIndexOffsetAt + 8, image.begin() + 4096,
                            [](std::uint8_t b) { return b == 0; }));

    // Each entry digests its block's bytes; the walk finds the same records.
    const std::vector<std::uint8_t> data = DiskData();
    bool sawZeros = false;
    for (const IndexedRecord& r : index.Records) {
        EXPECT_EQ(r.Hash, BlockHash(data.data() + r.SourceAt, r.BlockLength)) << r.SourceAt;
        sawZeros = sawZeros || r.Zeros;
    }
    EXPECT_TRUE(sawZeros);
    const RecordIndex walked = Load(image, true);
    EXPECT_EQ(walked.Origin, IndexOrigin::Walked);
    EXPECT_TRUE(SameRecords(index, walked));
    EXPECT_EQ(walked.RecordsEnd, indexAt);
    EXPECT_EQ(index.Find(0), 0);
    EXPECT_EQ(index.Find(kBytes - 1), static_cast<std::int64_t>(index.Records.size()) - 1);
    EXPECT_EQ(index.Find(kBytes), -1);
    EXPECT_EQ(index.Records[static_cast<std::size_t>(index.Find(index.Records[2].SourceAt + 5))].SourceAt,
              index.Records[2].SourceAt);
}

TEST_F(RecordIndexTest, AnImageWithItsIndexRestoresAndChecksAsBefore) {
    const std::vector<std::uint8_t> image = Image();
    // The record reader stops at the header's logical size and never sees the index.
    {
        TestApp t;
        t.backend.AddFile("/i.imgc", image);
        const Handle h = OpenDevice("/i.imgc", kGenericRead, kShareNone, kOpenExisting, kNoFlags);
        ASSERT_EQ(SeekTo(h, kImageHeaderSize), kImageHeaderSize);
        CopyBuffers buffers;
        std::vector<std::uint8_t> restored;
        while (static_cast<std::int64_t>(restored.size()) < kBytes) {
            std::int64_t blockSize = 0;
            ASSERT_EQ(ReadBlockRecord(h, buffers, blockSize, kBytes - static_cast<std::int64_t>(restored.size())),
                      RecordOutcome::Restored);
            restored.insert(restored.end(), buffers.DataBuffer.get(), buffers.DataBuffer.get() + blockSize);
        }
        CloseDevice(h);
        EXPECT_EQ(restored, DiskData());
    }
    const JobRun restore = Copy("/good.imgc", "/back.img");
    EXPECT_EQ(restore.outcome, CopyOutcome::Done) << ::testing::PrintToString(restore.texts);
    EXPECT_EQ(files["/back.img"], DiskData());
    const JobRun check = Copy("/good.imgc", "");
    EXPECT_EQ(check.outcome, CopyOutcome::Done);
    EXPECT_TRUE(Has(check, "摘要相符: 数据与制作镜像时的数据一致."));

    // Bytes after the records that the header does not name stay damage: a section
    // named at another offset, or anything after an image without an index.
    const auto indexAt = static_cast<std::int64_t>(bytes::Load64(image.data() + kIndexOffsetAt));
    std::vector<std::uint8_t> misnamed = image;
    bytes::Store64(misnamed.data() + kIndexOffsetAt, static_cast<std::uint64_t>(indexAt + 8));
    std::vector<std::uint8_t> unnamed = image;
    bytes::Store64(unnamed.data() + kIndexOffsetAt, 0);
    for (const auto& bad : {misnamed, unnamed}) {
        files["/bad.imgc"] = bad;
        const JobRun run = Copy("/bad.imgc", "");
        EXPECT_EQ(run.outcome, CopyOutcome::Terminated);
        EXPECT_TRUE(Has(run, "无法解压缩块标头数据. 源文件已损坏, 正在中止."));
    }
}

TEST_F(RecordIndexTest, ADamagedOrMissingIndexIsRebuiltFromTheRecordHeaders) {
    const std::vector<std::uint8_t> image = Image();
    const RecordIndex stored = Load(image);
    ASSERT_EQ(stored.Origin, IndexOrigin::Stored);
    const std::size_t indexAt = static_cast<std::size_t>(stored.RecordsEnd);

    std::vector<std::uint8_t> none = image;
    none.resize(indexAt);
    bytes::Store64(none.data() + kIndexOffsetAt, 0);
    std::vector<std::uint8_t> truncated = image;
    truncated.resize(image.size() - 30);
    std::vector<std::uint8_t> wrongFooter = image;
    wrongFooter[wrongFooter.size() - kIndexFooterSize + 2] ^= 0x20;
    std::vector<std::uint8_t> flippedEntry = image;
    flippedEntry[indexAt + kIndexHeadSize + kIndexEntrySize + 9] ^= 0x01;
    std::vector<std::uint8_t> wrongLength = image;
    wrongLength[wrongLength.size() - kIndexFooterSize + 8] ^= 0x08;
    const struct {
        const char* name;
        const std::vector<std::uint8_t>& bytes;
        IndexOrigin origin;
    } cases[] = {
        {"no index", none, IndexOrigin::Walked},
        {"truncated index", truncated, IndexOrigin::Rebuilt},
        {"wrong footer tag", wrongFooter, IndexOrigin::Rebuilt},
        {"an entry's byte flipped", flippedEntry, IndexOrigin::Rebuilt},
        {"wrong length in the footer", wrongLength, IndexOrigin::Rebuilt},
    };
    for (const auto& c : cases) {
        const RecordIndex index = Load(c.bytes);
        EXPECT_EQ(index.Origin, c.origin) << c.name;
        EXPECT_FALSE(index.Hashed()) << c.name;
        EXPECT_TRUE(SameRecords(index, stored)) << c.name;
        EXPECT_EQ(index.WalkEnd, kBytes) << c.name;
    }

    // A walk stops at a damaged record header: nothing after it is known.
    std::vector<std::uint8_t> badHeader = none;
    const IndexedRecord& third = stored.Records[2];
    badHeader[static_cast<std::size_t>(third.FileAt)] = 'X';
    const RecordIndex walked = Load(badHeader);
    EXPECT_EQ(walked.Records.size(), 2u);
    EXPECT_EQ(walked.WalkEnd, third.SourceAt);
    EXPECT_EQ(walked.RecordsEnd, -1);
    EXPECT_EQ(walked.Find(third.SourceAt), -1);
    // A cut image: the walk ends with the last whole record.
    std::vector<std::uint8_t> cut = none;
    cut.resize(static_cast<std::size_t>(third.FileAt + 5));
    EXPECT_EQ(Load(cut).WalkEnd, third.SourceAt);
}

}  // namespace
}  // namespace platix::testing
