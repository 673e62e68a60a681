// Random access into a compressed image's disk on the in-memory backend: any range
// reads as the disk's bytes, from several threads at once; zero records are known
// without reading; decoded blocks are kept within the cache's bound; a damaged
// record fails only the reads that touch it.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "copy/copy_loop.h"
#include "copy/copy_texts.h"
#include "image/image_reader.h"
#include "image/image_texts.h"
#include "copy/image_sink.h"
#include "copy/raw_source.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

// 40 full blocks of 64 KiB and a short one of 4096 bytes, 2625536 in all. Block 40 falls in the
// zero case of DiskData (40 % 3 is 1), so the disk ends in zeros.
constexpr std::int64_t kBytes = 40 * 65536 + 4096;

// The seed is fixed, so each call gives the same bytes. The fixture relies on that: it writes one
// result to the backend and compares reads with another. Blocks take turns by number: 0, 3, 6 are
// mixed, 1, 4, 7 are zeros, 2, 5, 8 are repeated text.
std::vector<std::uint8_t> DiskData() {
    std::vector<std::uint8_t> data(kBytes, 0);
    std::mt19937 random(5);
    for (std::int64_t i = 0; i < kBytes; ++i) {
        switch ((i / 65536) % 3) {
            // About one byte in four is random and the rest repeat the low byte of the sector
            // number, so the block is neither uniform nor pure noise.
            case 0: data[i] = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : i / 512); break;
            case 1: break;
            default: data[i] = static_cast<std::uint8_t>("random access "[i % 14]); break;
        }
    }
    return data;
}

class ImageReaderTest : public ::testing::Test {
protected:
    // Makes the image with the copy loop and the record sink themselves, so the reader is tested
    // on what they write and not on a file built by hand. The members t and data are initialised
    // before this body runs, though they are declared below it.
    ImageReaderTest() {
        t.backend.AddFile("/disk.img", DiskData());
        CopyLogTexts texts(t.app);
        CopyFrontEnd front;
        const Handle in = OpenDevice("/disk.img", kGenericRead, kShareNone, kOpenExisting, kNoFlags);
        const Handle out = OpenDevice("/disk.imgc", kGenericWrite, kShareNone, kCreateAlways, kNoFlags);
        TIdentifyDeviceData id;
        id.LBA = kBytes / 512;
        id.SectorSize = 512;
        RawSource raw(in, kBytes, 512);
        ImageRecordSink sink(out, id, true, false);
        // EXPECT rather than ASSERT: a fatal assertion returns from the function, which googletest
        // does not allow in a constructor.
        EXPECT_EQ(CopyBlocks(texts, front, t.app, t.app.Stop, raw, sink, CopyExtent{kBytes, 512}), CopyOutcome::Done);
        CloseDevice(in);
        CloseDevice(out);
    }

    // A failed open is only recorded here, because ASSERT cannot be used in a function that
    // returns a value. Callers must therefore check the pointer with ASSERT_TRUE before they use
    // it.
    std::unique_ptr<ImageReader> Open(std::int64_t cacheBytes = ImageReader::kDefaultCacheBytes) {
        ImageReader::OpenFailure failure = ImageReader::OpenFailure::None;
        auto reader = ImageReader::Open("/disk.imgc", failure, cacheBytes);
        EXPECT_TRUE(reader) << static_cast<int>(failure);
        return reader;
    }

    TestApp t;
    const std::vector<std::uint8_t> data = DiskData();
};

TEST_F(ImageReaderTest, AnyRangeReadsAsTheDisk) {
    auto reader = Open();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->Size(), kBytes);
    EXPECT_EQ(reader->Index().Origin, IndexOrigin::Stored);
    std::vector<std::uint8_t> out(kBytes);
    ASSERT_TRUE(reader->Read(out.data(), kBytes, 0));  // every block: decoded on the workers
    EXPECT_EQ(out, data);
    // The first byte; two bytes across the first block border; a range from 100 bytes before block
    // 3, over blocks 3 and 4, to 100 bytes into block 5; the short last block; and nothing at the
    // very end, which must succeed.
    const struct {
        std::int64_t offset, count;
    } ranges[] = {{0, 1}, {65535, 2}, {65536 * 3 - 100, 65536 * 2 + 200}, {kBytes - 4096, 4096}, {kBytes, 0}};
    for (const auto& r : ranges) {
        std::vector<std::uint8_t> piece(static_cast<std::size_t>(r.count));
        EXPECT_TRUE(reader->Read(piece.data(), r.count, r.offset)) << r.offset;
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), data.begin() + r.offset)) << r.offset;
    }
    std::uint8_t byte = 0;
    EXPECT_FALSE(reader->Read(&byte, 1, kBytes));
    // The first of these two bytes exists and the second does not: a read that runs over the end
    // is refused, not cut short.
    EXPECT_FALSE(reader->Read(&byte, 2, kBytes - 1));

    // Threads reading 4 KiB pieces at random get the disk's bytes.
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so the counters need no lock, and they are looked at
    // only after the joins.
    std::vector<int> wrong(4, 0);
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([&, n] {
            std::mt19937 random(static_cast<unsigned>(n));
            std::vector<std::uint8_t> piece(4096);
            for (int i = 0; i < 300; ++i) {
                // The disk has 5128 sectors, so the start is sector 0 to 5119. The last possible
                // piece begins at 2620928 and ends at 2625024, still inside the disk.
                const std::int64_t at = static_cast<std::int64_t>(random() % (kBytes / 512 - 8)) * 512;
                if (!reader->Read(piece.data(), 4096, at) || !std::equal(piece.begin(), piece.end(), data.begin() + at))
                    ++wrong[static_cast<std::size_t>(n)];
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST_F(ImageReaderTest, ZeroRunsCostNothingAndTheCacheKeepsItsBound) {
    auto reader = Open(2 * 65536);  // room for two blocks of 64 KiB
    ASSERT_TRUE(reader);
    const auto extents = reader->Extents(0, kBytes);
    ASSERT_GE(extents.size(), 3u);
    std::int64_t zeros = 0;
    // Checks one direction exactly: whatever is reported as zeros must be zeros in the data. That
    // enough of them are reported is checked by the sum below.
    for (const auto& e : extents) {
        if (!e.Zeros) continue;
        zeros += e.Length;
        EXPECT_TRUE(std::all_of(data.begin() + e.Offset, data.begin() + e.Offset + e.Length,
                                [](std::uint8_t b) { return b == 0; }));
    }
    // A loose lower bound: the data holds 13 full zero blocks and the 4096 bytes at the end.
    EXPECT_GE(zeros, 5 * 65536);
    std::vector<std::uint8_t> piece(4096);
    const auto zero = std::find_if(extents.begin(), extents.end(), [](const auto& e) { return e.Zeros; });
    EXPECT_TRUE(reader->Read(piece.data(), 4096, zero->Offset));
    EXPECT_EQ(reader->Decodes(), 0);

    // The first block is decoded once for many reads; three others push it out.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(reader->Read(piece.data(), 4096, 4096 * i));
    EXPECT_EQ(reader->Decodes(), 1);
    // Blocks 2, 5 and 8 hold text, so each costs a decode: 1 + 3 = 4. With room for two blocks,
    // block 0 is gone by then, and reading it again makes the fifth.
    for (const std::int64_t at : {2 * 65536, 5 * 65536, 8 * 65536}) EXPECT_TRUE(reader->Read(piece.data(), 4096, at));
    EXPECT_EQ(reader->Decodes(), 4);
    EXPECT_TRUE(reader->Read(piece.data(), 4096, 0));
    EXPECT_EQ(reader->Decodes(), 5);
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), data.begin()));
}

// No reader: the failure is a fact, worded alike wherever a reader is refused.
TEST_F(ImageReaderTest, AFileThatGivesNoReaderSaysWhy) {
    t.backend.AddFile("/empty.imgc");
    t.backend.AddFile("/locked.imgc", t.backend.Object("/disk.imgc").data);
    // The probe reads the header; the reader's own open then finds the file held by another.
    t.backend.onCall = [this](const Call& call) {
        // The missing file below counts as NotAnImage, so the refusal must not hit the first open.
        // It is armed when the first handle on the file is closed, and the next open meets it.
        if (call.op == Op::Close && call.path == "/locked.imgc")
            t.backend.FailOpen("/locked.imgc", kErrorSharingViolation);
    };
    struct Case {
        const char* path;
        ImageReader::OpenFailure failure;
        const char* text;
    };
    const Case cases[] = {
        {"/disk.img", ImageReader::OpenFailure::NotAnImage, "不是可读的压缩镜像 (.imgc): /disk.img"},
        {"/empty.imgc", ImageReader::OpenFailure::NotAnImage, "不是可读的压缩镜像 (.imgc): /empty.imgc"},
        {"/missing.imgc", ImageReader::OpenFailure::NotAnImage, "不是可读的压缩镜像 (.imgc): /missing.imgc"},
        {"/locked.imgc", ImageReader::OpenFailure::CannotOpen, "无法打开文件: /locked.imgc"},
    };
    for (const Case& c : cases) {
        ImageReader::OpenFailure failure = ImageReader::OpenFailure::None;
        EXPECT_FALSE(ImageReader::Open(c.path, failure)) << c.path;
        EXPECT_EQ(failure, c.failure) << c.path;
        EXPECT_EQ(ImageOpenText(failure, c.path), c.text);
    }
    // The hook holds a pointer to the fixture and would otherwise run for later calls too.
    t.backend.onCall = nullptr;
}

TEST_F(ImageReaderTest, ADamagedRecordFailsOnlyTheReadsThatTouchIt) {
    // A reference to the backend's own bytes, so the change made below is what the next open
    // reads.
    std::vector<std::uint8_t>& image = t.backend.Object("/disk.imgc").data;
    RecordIndex index;
    {
        auto reader = Open();
        ASSERT_TRUE(reader);
        // Copied out, because the record positions are needed after this reader is gone.
        index = reader->Index();
    }
    const IndexedRecord& third = index.Records[2];
    // A zero record would not do: the test needs one whose content has to be decoded.
    ASSERT_FALSE(third.Zeros);
    // XOR with a value other than zero changes the byte whatever it was, so the damage cannot
    // miss.
    image[static_cast<std::size_t>(third.FileAt + 8 + third.RecordLength / 2)] ^= 0x21;
    auto reader = Open();
    ASSERT_TRUE(reader);
    std::vector<std::uint8_t> piece(8192);
    EXPECT_FALSE(reader->Read(piece.data(), 8192, third.SourceAt + 100));
    EXPECT_TRUE(std::all_of(piece.begin(), piece.end(), [](std::uint8_t b) { return b == 0; }));
    // This range stops exactly where the damaged record starts, and the one after it begins
    // exactly where that record ends. Both must succeed, so the failure does not spread to the
    // neighbours.
    EXPECT_TRUE(reader->Read(piece.data(), 8192, third.SourceAt - 8192));
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), data.begin() + third.SourceAt - 8192));
    EXPECT_TRUE(reader->Read(piece.data(), 8192, third.SourceEnd()));
    // Read again, it gives its zeros without being decoded again.
    const std::int64_t decodes = reader->Decodes();
    for (int i = 0; i < 3; ++i) {
        // Filled with another value first, so the zeros found afterwards must have been written by
        // the failed read and cannot be left over from the buffer.
        piece.assign(piece.size(), 0xEE);
        EXPECT_FALSE(reader->Read(piece.data(), 512, third.SourceAt + 512 * i));
        EXPECT_TRUE(std::all_of(piece.begin(), piece.begin() + 512, [](std::uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(reader->Decodes(), decodes);
}

}  // namespace
}  // namespace platix::testing
