// Image files: the header, block records written and read back, every damaged-record
// case with its log line, and the probe that turns a file into a source entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "copy/copy_texts.h"
#include "copy/image_record_events.h"
#include "image/block_codec.h"
#include "image/copy_buffers.h"
#include "image/image_format.h"
#include "support/test_app.h"

namespace platix {
namespace {

using testing::Fault;
using testing::Op;
using testing::TestApp;
using Bytes = std::vector<std::uint8_t>;

// Expected when fewer than the 8 bytes of a record head are left, be it none or seven.
constexpr const char* kEndOfImage = "源镜像文件提前结束: 镜像被截断, 正在中止.";
constexpr const char* kPayloadCut = "压缩的源文件被截断 (文件在一个记录的中间结束), 正在中止.";
constexpr const char* kBadData = "无法解压缩数据. 源文件已损坏, 正在中止.";
constexpr const char* kBadRecordHeader = "无法解压缩块标头数据. 源文件已损坏, 正在中止.";

// Reads the next record and reports what it found as the engine does, so the log
// shows the line the outcome stands for.
RecordOutcome ReadLogged(CopyObserver& events, Handle handle, CopyBuffers& buffers, std::int64_t& blockSize) {
    // ReadBlockRecord itself logs nothing the tests rely on; NotifyRecordOutcome turns the outcome
    // into the log line. Restored yields no line.
    const RecordOutcome outcome = ReadBlockRecord(handle, buffers, blockSize);
    NotifyRecordOutcome(events, outcome);
    return outcome;
}

// The work buffers are large; one set serves every test of this program.
CopyBuffers& Buffers() {
    // Built on first use and kept until the program ends, so a test finds the previous contents in
    // it. Tests that check restored data overwrite DataBuffer first.
    static CopyBuffers buffers;
    return buffers;
}

// memcpy allows any offset, aligned or not, and takes the bytes in the machine's order. The caller
// must leave 8 bytes after `at`; nothing is checked here.
std::int64_t Read64(const Bytes& b, std::size_t at) {
    std::int64_t v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}
std::uint32_t Read32(const Bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
// Appends the value by growing the vector 4 bytes and copying into the new tail.
void Put32(Bytes& b, std::uint32_t v) {
    b.resize(b.size() + 4);
    std::memcpy(b.data() + b.size() - 4, &v, 4);
}
void Put64(Bytes& b, std::int64_t v) {
    b.resize(b.size() + 8);
    std::memcpy(b.data() + b.size() - 8, &v, 8);
}
// A text slot is a length byte followed by the characters, so a slot of 256 bytes holds at most
// 255.
std::string Text(const Bytes& b, std::size_t at) { return std::string(b.begin() + at + 1, b.begin() + at + 1 + b[at]); }

// Each field has a different value, so a header field written to or read from the wrong place
// shows up in the comparisons.
TDeviceTable SampleDisk() {
    TDeviceTable disk;
    disk.DevicePath = "/dev/sdb";
    disk.IdentifyData.Model = "Samsung SSD 860 EVO 500GB";
    disk.IdentifyData.FW = "RVT04B6Q";
    disk.IdentifyData.SN = "S3Z1NB0K123456A";
    disk.IdentifyData.LBA = 976773168;
    disk.IdentifyData.SectorSize = 512;
    disk.IdentifyData.BusType = 11;
    disk.IdentifyData.MaximumSectorsTransfer = 256;
    disk.IdentifyData.RemovableMedia = true;
    return disk;
}

// A header for `disk` as the writer produces it.
Bytes HeaderBytes(const TDeviceTable& disk) {
    TestApp t;
    t.backend.AddFile("/h.imgc");
    const Handle h = OpenDevice("/h.imgc", kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
    // Zero means success; any other value is the system's error code.
    EXPECT_EQ(WriteImageHeader(h, disk), 0u);
    CloseDevice(h);
    return t.backend.Object("/h.imgc").data;
}

// A record built by EncodeBlockRecord for `block`.
Bytes Record(const Bytes& block, CompressionLevel level = CompressionLevel::Exact) {
    // The block goes in through DataBuffer and the record comes out in PackBuffer. Both are
    // shared, so the result is copied out before another call overwrites it. The block has to fit
    // in DataBuffer.
    CopyBuffers& b = Buffers();
    std::memcpy(b.DataBuffer.get(), block.data(), block.size());
    const std::uint32_t length = EncodeBlockRecord(b, static_cast<std::int64_t>(block.size()), level);
    return Bytes(b.PackBuffer.get(), b.PackBuffer.get() + length);
}

// Repeats a 43-character phrase, which compresses well, and trims the overshoot: for 5,000 bytes,
// 117 copies make 5,031 and the last 31 are cut.
Bytes TextBlock(std::size_t n) {
    Bytes b;
    const std::string words = "sector image record block zero copy header ";
    while (b.size() < n) b.insert(b.end(), words.begin(), words.end());
    b.resize(n);
    return b;
}

// ---------------------------------------------------------------------------------
// Names and header.

TEST(ImageFormat, CompressedNamesByLowerCasedExtension) {
    struct Case {
        const char* path;
        bool compressed;
    };
    // What counts is the text after the last dot of the file name, in any case. A directory ending
    // in .imgc, a further .bak and a bare "imgc" without a dot do not make a compressed image.
    for (const Case& c : {Case{"/img/disk.imgc", true}, Case{"/img/DISK.IMGC", true}, Case{"disk.ImgC", true},
                          Case{"/img/disk.img", false}, Case{"/img/disk.imgc.bak", false},
                          Case{"/img.imgc/disk", false}, Case{"C:\\img\\disk.imgc", true}, Case{"imgc", false}}) {
        EXPECT_EQ(IsCompressedImageName(c.path), c.compressed) << c.path;
    }
}

// Five text slots of 256 bytes fill 0 to 1,279, four 64-bit numbers follow up to 1,311, and one
// byte for the removable flag ends the used part. Records start at 4,096, so this size is part of
// the format.
TEST(ImageFormat, HeaderLayout) {
    const Bytes h = HeaderBytes(SampleDisk());
    ASSERT_EQ(h.size(), 4096u);
    EXPECT_EQ(Text(h, 0), "Platix");
    EXPECT_EQ(Text(h, 256), "1.20");
    // The model is stored as the disk gives it; the "IMAGE of " prefix is added on reading.
    EXPECT_EQ(Text(h, 512), "Samsung SSD 860 EVO 500GB");
    EXPECT_EQ(Text(h, 768), "RVT04B6Q");
    EXPECT_EQ(Text(h, 1024), "S3Z1NB0K123456A");
    EXPECT_EQ(Read64(h, 1280), 976773168);
    EXPECT_EQ(Read64(h, 1288), 512);
    EXPECT_EQ(Read64(h, 1296), 11);
    EXPECT_EQ(Read64(h, 1304), 256);
    EXPECT_EQ(h[1312], 1);
    // Every slot is zero after its text, and so is everything after byte 1,312.
    for (std::size_t slot = 0; slot < 1280; slot += 256)
        for (std::size_t i = slot + 1 + h[slot]; i < slot + 256; ++i) ASSERT_EQ(h[i], 0) << i;
    // The digest area lies in this range too: writing the header alone leaves it zero, so a new
    // image starts without a digest.
    for (std::size_t i = 1313; i < 4096; ++i) ASSERT_EQ(h[i], 0) << i;
}

TEST(ImageFormat, HeaderRoundTrip) {
    TestApp t;
    t.backend.AddFile("/a.imgc", HeaderBytes(SampleDisk()));
    // These fields are filled in before the read to show that ReadImageHeader leaves them alone.
    TDeviceTable entry;
    entry.IsFile = true;
    entry.FilePath = "/a.imgc";
    entry.FileSize = 4096;
    entry.IsCompressed = true;
    const Handle h = OpenDevice("/a.imgc", kGenericRead, kShareRead, kOpenExisting, kFileAttributeNormal);
    EXPECT_EQ(ReadImageHeader(h, entry), 0u);
    CloseDevice(h);
    const TIdentifyDeviceData& id = entry.IdentifyData;
    // The prefix comes from the read, since the stored text does not have it.
    EXPECT_EQ(id.Model, "IMAGE of Samsung SSD 860 EVO 500GB");
    EXPECT_EQ(id.FW, "RVT04B6Q");
    EXPECT_EQ(id.SN, "S3Z1NB0K123456A");
    EXPECT_EQ(id.LBA, 976773168);
    EXPECT_EQ(id.SectorSize, 512);
    EXPECT_EQ(id.BusType, 11);
    EXPECT_EQ(id.MaximumSectorsTransfer, 256);
    EXPECT_TRUE(id.RemovableMedia);
    EXPECT_EQ(entry.FileVersion, "1.20");
    // Fields set before the call stay.
    EXPECT_TRUE(entry.IsFile);
    EXPECT_EQ(entry.FilePath, "/a.imgc");
    // Still the value set above: ReadImageHeader does not work out the disk's size. ProbeImageFile
    // does that from LBA and sector size.
    EXPECT_EQ(entry.FileSize, 4096);
    EXPECT_TRUE(entry.IsCompressed);
}

TEST(ImageFormat, LongTextsAreCutAtACharacterBoundary) {
    struct Case {
        std::string model;
        std::size_t stored;
    };
    // Three-byte characters make the 255-byte limit fall inside a character for some prefixes: 85
    // of them fill it exactly, while one byte in front leaves room for 84, as 1 + 84 * 3 = 253.
    std::string han;
    for (int i = 0; i < 100; ++i) han += "盘";  // three bytes each
    const Case cases[] = {
        {std::string(300, 'M'), 255},
        {std::string(255, 'M'), 255},
        {han, 255},         // 85 whole characters
        {"a" + han, 253},   // 'a' and 84 characters; a 85th would need bytes 254 to 256
        {"ab" + han, 254},  // 'ab' and 84 characters
    };
    for (const Case& c : cases) {
        TDeviceTable disk = SampleDisk();
        disk.IdentifyData.Model = c.model;
        const Bytes h = HeaderBytes(disk);
        // The length byte must give the shortened length, or a reader would take padding for text.
        ASSERT_EQ(h[512], c.stored) << c.model.size();
        const std::string stored = Text(h, 512);
        // The stored text is an exact prefix of the model; nothing marks the cut.
        EXPECT_EQ(stored, c.model.substr(0, c.stored));
    }
}

TEST(ImageFormat, HeaderWriteAndReadReportTheSystemCode) {
    TestApp t;
    // The fault covers the whole file, so the header write fails wherever it starts, and its code
    // must come back unchanged.
    t.backend.AddFile("/full.imgc").faults.push_back(Fault{Op::Write, 0, INT64_MAX, kErrorDiskFull});
    Handle h = OpenDevice("/full.imgc", kGenericWrite, kShareNone, kOpenExisting, kFileAttributeNormal);
    EXPECT_EQ(WriteImageHeader(h, SampleDisk()), kErrorDiskFull);
    CloseDevice(h);

    // The contents are a valid header, so the error can come from nothing but the injected read
    // fault.
    t.backend.AddFile("/bad.imgc", HeaderBytes(SampleDisk())).faults.push_back(Fault{Op::Read, 0, INT64_MAX, kErrorIoDevice});
    h = OpenDevice("/bad.imgc", kGenericRead, kShareRead, kOpenExisting, kFileAttributeNormal);
    TDeviceTable entry;
    EXPECT_EQ(ReadImageHeader(h, entry), kErrorIoDevice);
    CloseDevice(h);
}

// ---------------------------------------------------------------------------------
// Records.

TEST(ImageFormat, ZeroBlockIsSixteenBytes) {
    const Bytes record = Record(Bytes(65536, 0));
    // A zero block stores no data: 4 bytes of marker, 4 of record length and 8 of block size. The
    // 65,536 bytes shrink to 16.
    ASSERT_EQ(record.size(), 16u);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "omg!");
    EXPECT_EQ(Read32(record, 4), 16u);
    EXPECT_EQ(Read64(record, 8), 65536);
}

TEST(ImageFormat, BlockWithOneNonZeroByteIsCompressed) {
    Bytes block(65536, 0);
    // One byte deep inside the block is enough to rule out the zero record.
    block[40000] = 7;
    const Bytes record = Record(block);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "lol!");
    // CompressBound gives the room the compressor may need in the worst case, so the output cannot
    // overrun the vector.
    Bytes payload(static_cast<std::size_t>(CompressBound(65536)));
    const std::int64_t n = CompressBlock(block.data(), 65536, payload.data());
    // The record length counts the 8 bytes of marker and length as well as the n bytes of payload.
    EXPECT_EQ(Read32(record, 4), static_cast<std::uint32_t>(n + 8));
    EXPECT_TRUE(std::equal(payload.begin(), payload.begin() + n, record.begin() + 8));
}

// One nonzero byte anywhere, also inside or just after the first 16 and in short
// blocks, makes a compressed record; no nonzero byte, a zero record.
TEST(ImageFormat, TheZeroTestSeesEveryByte) {
    // Pairs of block length and the index of the set byte. They cluster around 16, where a test
    // that looks at the first 16 bytes separately could skip one, and include the last byte of a
    // block.
    const std::pair<std::size_t, std::size_t> cases[] = {
        {1, 0},      {15, 14},    {16, 15},    {17, 16},    {17, 0},
        {65536, 0},  {65536, 15}, {65536, 16}, {65536, 17}, {65536, 65535},
    };
    for (const auto& [length, at] : cases) {
        SCOPED_TRACE(::testing::Message() << length << " bytes, byte " << at << " set");
        Bytes block(length, 0);
        // The same block is encoded before and after setting the byte, so a changed marker can be
        // due to that byte alone.
        const Bytes zeros = Record(block);
        EXPECT_EQ(std::string(zeros.begin(), zeros.begin() + 4), "omg!");
        block[at] = 1;
        const Bytes data = Record(block);
        EXPECT_EQ(std::string(data.begin(), data.begin() + 4), "lol!");
    }
}

TEST(ImageFormat, RecordsHoldThePayloadOfTheirLevel) {
    std::mt19937 rng(3);
    Bytes mixed = TextBlock(200000);
    // Random bytes from 50,000 to 119,999 between repeated text give one block with both poorly
    // and well compressible stretches.
    for (std::size_t i = 50000; i < 120000; ++i) mixed[i] = static_cast<std::uint8_t>(rng());
    // Bytes(1, 9) is a single byte of value 9, the shortest block that is not zero.
    for (const Bytes& block : {TextBlock(65536), mixed, Bytes(1, 9)}) {
        for (CompressionLevel level : {CompressionLevel::Exact, CompressionLevel::Fast}) {
            SCOPED_TRACE(::testing::Message() << block.size() << (level == CompressionLevel::Fast ? " fast" : " exact"));
            const Bytes record = Record(block, level);
            Bytes payload(static_cast<std::size_t>(CompressBound(static_cast<std::int64_t>(block.size()))));
            // Compressing the block directly at the same level gives the expected payload; the
            // record must hold just that behind its 8-byte head.
            const std::int64_t n =
                CompressBlock(level, block.data(), static_cast<std::int64_t>(block.size()), payload.data());
            payload.resize(static_cast<std::size_t>(n));
            EXPECT_EQ(Read32(record, 4), static_cast<std::uint32_t>(n + 8));
            EXPECT_EQ(Bytes(record.begin() + 8, record.end()), payload);
        }
    }
    // Without a level a record is the exact one.
    EXPECT_EQ(Record(mixed), Record(mixed, CompressionLevel::Exact));
}

TEST(ImageFormat, RecordsReadBackExactlyThenEndOfImage) {
    std::mt19937 rng(5);
    Bytes randomBlock(300000);
    for (auto& b : randomBlock) b = static_cast<std::uint8_t>(rng());
    // Zero, text and random blocks alternate in different sizes, from one byte to the largest
    // block, so each record has to be found by the length of the one before it.
    const std::vector<Bytes> blocks = {Bytes(65536, 0), TextBlock(65536), randomBlock, Bytes(1, 9), Bytes(131072, 0),
                                       TextBlock(kMaxBlockSize)};
    Bytes file = HeaderBytes(SampleDisk());
    for (const Bytes& block : blocks) {
        const Bytes record = Record(block);
        file.insert(file.end(), record.begin(), record.end());
    }
    TestApp t;
    CopyLogTexts texts(t.app);
    t.backend.AddFile("/img.imgc", file);
    const Handle h = OpenDevice("/img.imgc", kGenericRead, kShareRead, kOpenExisting, kFileAttributeNormal);
    // Records are read from the current file position, so the header has to be skipped first.
    ASSERT_EQ(SeekTo(h, 4096), 4096);
    CopyBuffers& b = Buffers();
    for (const Bytes& block : blocks) {
        // Encoding left old block data in the shared DataBuffer. Overwriting it with 0xAA makes
        // sure the comparison sees what this read restored, above all for zero blocks.
        std::memset(b.DataBuffer.get(), 0xAA, block.size());
        std::int64_t blockSize = 0;
        ASSERT_EQ(ReadLogged(texts, h, b, blockSize), RecordOutcome::Restored);
        ASSERT_EQ(blockSize, static_cast<std::int64_t>(block.size()));
        ASSERT_EQ(std::memcmp(b.DataBuffer.get(), block.data(), block.size()), 0);
    }
    // Restored records add nothing to the log.
    EXPECT_TRUE(t.lines.empty());
    std::int64_t blockSize = 0;
    // The reader cannot tell a complete image from one cut between two records: both give
    // EndOfImage. A caller has to stop once it has all the bytes it expects.
    EXPECT_EQ(ReadLogged(texts, h, b, blockSize), RecordOutcome::EndOfImage);
    CloseDevice(h);
    EXPECT_EQ(t.Texts(), std::vector<std::string>{kEndOfImage});
}

TEST(ImageFormat, DamagedRecordsEndWithTheirLine) {
    const Bytes good = Record(TextBlock(5000));
    // The record is taken by value, so the original stays intact and just the copy's length at
    // bytes 4 to 7 changes.
    auto withLength = [](Bytes r, std::uint32_t length) {
        std::memcpy(r.data() + 4, &length, 4);
        return r;
    };
    // The stream one byte short, the record length agreeing: the block comes out short.
    Bytes shortened = withLength(Bytes(good.begin(), good.end() - 1), Read32(good, 4) - 1);
    // One byte more after a complete stream.
    Bytes trailing = good;
    trailing.push_back(0);
    trailing = withLength(trailing, Read32(good, 4) + 1);

    // The length is written as given and need not fit the payload, which is how the contradictory
    // records below are made.
    auto record = [](const char* marker, std::uint32_t length, const Bytes& payload) {
        Bytes r(marker, marker + 4);
        Put32(r, length);
        r.insert(r.end(), payload.begin(), payload.end());
        return r;
    };
    auto length64 = [](std::int64_t v) {
        Bytes b;
        Put64(b, v);
        return b;
    };
    struct Case {
        const char* what;
        Bytes file;
        RecordOutcome outcome;
        const char* line;
    };
    // The expected outcomes fix the order of the checks. A length below 8 or too large for the
    // buffer is BadHeader before any payload is read, even with none there. An unknown marker is
    // noticed after the payload, so with a cut payload it is PayloadCut. A block size of 2^32 + 16
    // must not pass as 16 by being shortened to 32 bits.
    const Case cases[] = {
        {"nothing left", {}, RecordOutcome::EndOfImage, kEndOfImage},
        {"seven bytes left", Bytes(good.begin(), good.begin() + 7), RecordOutcome::EndOfImage, kEndOfImage},
        {"payload cut short", Bytes(good.begin(), good.end() - 1), RecordOutcome::PayloadCut, kPayloadCut},
        {"zero record cut short", Bytes{'o', 'm', 'g', '!', 16, 0, 0, 0, 0, 0, 1}, RecordOutcome::PayloadCut, kPayloadCut},
        {"stream one byte short", shortened, RecordOutcome::BadPayload, kBadData},
        {"bytes after the stream", trailing, RecordOutcome::BadPayload, kBadData},
        {"empty block payload", record("lol!", 10, {0, 0}), RecordOutcome::BadPayload, kBadData},
        {"no payload at all", record("lol!", 8, {}), RecordOutcome::BadPayload, kBadData},
        {"unknown marker", record("abc!", 16, length64(512)), RecordOutcome::BadHeader, kBadRecordHeader},
        {"unknown marker, payload cut", record("abc!", 16, {1, 2}), RecordOutcome::PayloadCut, kPayloadCut},
        {"length below 8", record("lol!", 7, {}), RecordOutcome::BadHeader, kBadRecordHeader},
        {"length 0", record("omg!", 0, length64(512)), RecordOutcome::BadHeader, kBadRecordHeader},
        {"payload beyond the record buffer", record("lol!", static_cast<std::uint32_t>(kPackBufferSize + 1), {}),
         RecordOutcome::BadHeader, kBadRecordHeader},
        {"largest length", record("lol!", 0xFFFFFFFFu, {}), RecordOutcome::BadHeader, kBadRecordHeader},
        {"zero block of 0 bytes", record("omg!", 16, length64(0)), RecordOutcome::BadHeader, kBadRecordHeader},
        {"zero block of -1 bytes", record("omg!", 16, length64(-1)), RecordOutcome::BadHeader, kBadRecordHeader},
        {"zero block above the block size", record("omg!", 16, length64(kMaxBlockSize + 1)), RecordOutcome::BadHeader,
         kBadRecordHeader},
        {"zero block of 2^32 + 16 bytes", record("omg!", 16, length64((std::int64_t{1} << 32) + 16)),
         RecordOutcome::BadHeader, kBadRecordHeader},
        {"zero block without its length", record("omg!", 12, {16, 0, 0, 0}), RecordOutcome::BadHeader, kBadRecordHeader},
    };
    // A new app for each case keeps the log apart, so the comparison below demands exactly one
    // line per damaged record.
    for (const Case& c : cases) {
        TestApp t;
        CopyLogTexts texts(t.app);
        t.backend.AddFile("/d.imgc", c.file);
        const Handle h = OpenDevice("/d.imgc", kGenericRead, kShareRead, kOpenExisting, kFileAttributeNormal);
        std::int64_t blockSize = 0;
        EXPECT_EQ(ReadLogged(texts, h, Buffers(), blockSize), c.outcome) << c.what;
        EXPECT_EQ(t.Texts(), std::vector<std::string>{c.line}) << c.what;
        CloseDevice(h);
    }
}

TEST(ImageFormat, LargestZeroBlockAndExtraPayloadAreAccepted) {
    // The length of 20 is 8 for the head, 8 for the block size and 4 bytes a zero record does not
    // need.
    Bytes file = {'o', 'm', 'g', '!', 20, 0, 0, 0};
    Put64(file, kMaxBlockSize);
    Put32(file, 0xDEADBEEF);  // ignored
    // A second record shows that the reader moves on by the stated 20 bytes; after 16 it would
    // take the extra bytes for a marker.
    const Bytes next = Record(Bytes(4, 0));
    file.insert(file.end(), next.begin(), next.end());
    TestApp t;
    CopyLogTexts texts(t.app);
    t.backend.AddFile("/z.imgc", file);
    const Handle h = OpenDevice("/z.imgc", kGenericRead, kShareRead, kOpenExisting, kFileAttributeNormal);
    CopyBuffers& b = Buffers();
    // The whole buffer is made nonzero first, so the zeros found later must come from restoring
    // the record.
    std::memset(b.DataBuffer.get(), 0x55, kMaxBlockSize);
    std::int64_t blockSize = 0;
    ASSERT_EQ(ReadLogged(texts, h, b, blockSize), RecordOutcome::Restored);
    EXPECT_EQ(blockSize, kMaxBlockSize);
    EXPECT_TRUE(std::all_of(b.DataBuffer.get(), b.DataBuffer.get() + kMaxBlockSize, [](std::uint8_t v) { return v == 0; }));
    ASSERT_EQ(ReadLogged(texts, h, b, blockSize), RecordOutcome::Restored);
    // Four bytes is the size of the second block, so the extra payload was passed over and not
    // read as a record.
    EXPECT_EQ(blockSize, 4);
    CloseDevice(h);
}

TEST(ImageFormat, ReadErrorInsideAPayloadIsDamage) {
    Bytes file = Record(TextBlock(5000));
    TestApp t;
    CopyLogTexts texts(t.app);
    // The fault starts at byte 8: marker and length are read normally, and the payload behind them
    // fails.
    t.backend.AddFile("/e.imgc", file).faults.push_back(Fault{Op::Read, 8, INT64_MAX, kErrorIoDevice});
    const Handle h = OpenDevice("/e.imgc", kGenericRead, kShareRead, kOpenExisting, kFileAttributeNormal);
    std::int64_t blockSize = 0;
    // Unlike the header functions, the record reader does not hand back the system code; a failed
    // payload read looks the same as a file that ends too early.
    EXPECT_EQ(ReadLogged(texts, h, Buffers(), blockSize), RecordOutcome::PayloadCut);
    EXPECT_EQ(t.Texts(), std::vector<std::string>{kPayloadCut});
    CloseDevice(h);
}

// ---------------------------------------------------------------------------------
// Probe.

TEST(ImageFormat, RawFileProbesAsSectorsOf512) {
    TestApp t;
    t.backend.AddFile("/images/disk.img", Bytes(1000, 3));
    TDeviceTable entry;
    // A value from earlier use of the entry, expected to be gone after the probe.
    entry.DevicePath = "left over";
    ASSERT_TRUE(ProbeImageFile("/images/disk.img", entry));
    const TIdentifyDeviceData& id = entry.IdentifyData;
    EXPECT_TRUE(entry.IsFile);
    EXPECT_FALSE(entry.IsCompressed);
    EXPECT_EQ(entry.FilePath, "/images/disk.img");
    EXPECT_EQ(entry.FileSize, 1000);
    EXPECT_EQ(id.Model, "RAW disk.img");
    EXPECT_EQ(id.FW, "");
    EXPECT_EQ(id.SN, "");
    // The sector count is rounded up: 1,000 bytes are one full sector and 488 bytes of a second.
    // FileSize keeps the exact 1,000.
    EXPECT_EQ(id.LBA, 2);
    EXPECT_EQ(id.SectorSize, 512);
    EXPECT_EQ(id.BusType, 200);
    EXPECT_EQ(id.MaximumSectorsTransfer, 65536);
    EXPECT_FALSE(id.RemovableMedia);
    EXPECT_EQ(entry.FileVersion, "");
    EXPECT_EQ(entry.DevicePath, "");
    EXPECT_EQ(t.backend.OpenHandles(), 0u);

    // An exact multiple gets no extra sector: 1,024 bytes are 2 sectors, not 3. The entry of the
    // first probe is used again.
    t.backend.AddFile("/images/1024.img", Bytes(1024, 3));
    ASSERT_TRUE(ProbeImageFile("/images/1024.img", entry));
    EXPECT_EQ(entry.IdentifyData.LBA, 2);
}

TEST(ImageFormat, CompressedFileProbesFromItsHeader) {
    TestApp t;
    Bytes file = HeaderBytes(SampleDisk());
    // A block of 512 zeros becomes a 16-byte record, so the file is 4,112 bytes long.
    const Bytes more = Record(Bytes(512, 0));
    file.insert(file.end(), more.begin(), more.end());
    t.backend.AddFile("/images/DISK.IMGC", file);
    TDeviceTable entry;
    ASSERT_TRUE(ProbeImageFile("/images/DISK.IMGC", entry));
    EXPECT_TRUE(entry.IsFile);
    EXPECT_TRUE(entry.IsCompressed);
    // For a compressed image the size is that of the disk it restores, LBA times sector size, or
    // 500,107,862,016 bytes here, not the 4,112 bytes of the file.
    EXPECT_EQ(entry.FileSize, std::int64_t{976773168} * 512);
    EXPECT_EQ(entry.IdentifyData.Model, "IMAGE of Samsung SSD 860 EVO 500GB");
    EXPECT_EQ(entry.IdentifyData.LBA, 976773168);
    EXPECT_EQ(entry.FileVersion, "1.20");
    EXPECT_EQ(t.backend.OpenHandles(), 0u);

    // The same bytes under a raw name are data, header included.
    t.backend.AddFile("/images/disk.img", file);
    ASSERT_TRUE(ProbeImageFile("/images/disk.img", entry));
    EXPECT_FALSE(entry.IsCompressed);
    // Under the raw name the size is the file's own length, and the model comes from the file name
    // instead of the header.
    EXPECT_EQ(entry.FileSize, static_cast<std::int64_t>(file.size()));
    EXPECT_EQ(entry.IdentifyData.Model, "RAW disk.img");
}

TEST(ImageFormat, ImageOfAnImageNamesBoth) {
    TestApp t;
    t.backend.AddFile("/first.imgc", HeaderBytes(SampleDisk()));
    TDeviceTable first;
    ASSERT_TRUE(ProbeImageFile("/first.imgc", first));
    // The probed entry serves as the disk to be imaged, so the header stores a model that already
    // has the prefix.
    t.backend.AddFile("/second.imgc", HeaderBytes(first));
    TDeviceTable second;
    ASSERT_TRUE(ProbeImageFile("/second.imgc", second));
    // Each read adds the prefix once more, and LBA and sector size pass through unchanged, so both
    // entries have the same size.
    EXPECT_EQ(second.IdentifyData.Model, "IMAGE of IMAGE of Samsung SSD 860 EVO 500GB");
    EXPECT_EQ(second.FileSize, first.FileSize);
}

TEST(ImageFormat, UnusableFiles) {
    const Bytes header = HeaderBytes(SampleDisk());
    // Overwrites LBA at 1,280 and sector size at 1,288 in a copy of a valid header, so these two
    // values are the reason for a refusal.
    auto withValues = [&](std::int64_t lba, std::int64_t sectorSize) {
        Bytes h = header;
        std::memcpy(h.data() + 1280, &lba, 8);
        std::memcpy(h.data() + 1288, &sectorSize, 8);
        return h;
    };
    struct Case {
        const char* what;
        const char* path;
        Bytes contents;
    };
    // The 1,280-byte file has all texts but no numbers. 2^55 sectors of 4,096 bytes are 2^67,
    // which would wrap to 0 in 64 bits; 2^54 sectors of 512 are 2^63, one more than a signed
    // 64-bit size can hold.
    const Case cases[] = {
        {"empty raw file", "/x.img", {}},
        {"empty compressed file", "/x.imgc", {}},
        {"header LBA 0", "/x.imgc", withValues(0, 512)},
        {"1,280 bytes", "/x.imgc", Bytes(header.begin(), header.begin() + 1280)},
        {"100 bytes", "/x.imgc", Bytes(header.begin(), header.begin() + 100)},
        {"negative LBA", "/x.imgc", withValues(-8, 512)},
        {"negative sector size", "/x.imgc", withValues(8, -512)},
        {"sector size 0", "/x.imgc", withValues(8, 0)},
        {"size beyond 64 bits", "/x.imgc", withValues(std::int64_t{1} << 55, 4096)},
        {"size just beyond 63 bits", "/x.imgc", withValues((std::int64_t{1} << 54), 512)},
    };
    for (const Case& c : cases) {
        TestApp t;
        t.backend.AddFile(c.path, c.contents);
        TDeviceTable entry;
        EXPECT_FALSE(ProbeImageFile(c.path, entry)) << c.what;
        // A refused file must be closed again as well, whichever check turned it down.
        EXPECT_EQ(t.backend.OpenHandles(), 0u) << c.what;
    }
    {
        TestApp t;
        TDeviceTable entry;
        // Three failures outside the contents follow: no such file, an open that is refused, and a
        // header that opens but cannot be read. None may leave a handle open.
        EXPECT_FALSE(ProbeImageFile("/missing.img", entry));
        t.backend.AddFile("/locked.img", Bytes(512, 1));
        t.backend.FailOpen("/locked.img", kErrorSharingViolation);
        EXPECT_FALSE(ProbeImageFile("/locked.img", entry));
        t.backend.AddFile("/unreadable.imgc", header).faults.push_back(Fault{Op::Read, 0, INT64_MAX, kErrorIoDevice});
        EXPECT_FALSE(ProbeImageFile("/unreadable.imgc", entry));
        EXPECT_EQ(t.backend.OpenHandles(), 0u);
    }
    {
        // The largest size that still fits is accepted.
        TestApp t;
        // INT64_MAX / 512 is 2^54 - 1, one sector less than the refused case above, and gives a
        // size of 2^63 - 512.
        t.backend.AddFile("/big.imgc", withValues(INT64_MAX / 512, 512));
        TDeviceTable entry;
        EXPECT_TRUE(ProbeImageFile("/big.imgc", entry));
        EXPECT_EQ(entry.FileSize, INT64_MAX / 512 * 512);
    }
}

TEST(ImageFormat, ProbeOpensForSharedReading) {
    TestApp t;
    t.backend.AddFile("/s.img", Bytes(512, 1));
    TDeviceTable entry;
    ASSERT_TRUE(ProbeImageFile("/s.img", entry));
    const auto opens = t.backend.CallsOf(Op::Open);
    // The probe opens the file once, and that one handle serves for everything it reads.
    ASSERT_EQ(opens.size(), 1u);
    // The recorded values a to d follow the order of OpenDevice's arguments: access, sharing,
    // creation and flags. The probe asks for no write access and needs the file to exist.
    EXPECT_EQ(opens[0].a, kGenericRead);
    EXPECT_EQ(opens[0].b, kShareRead);
    EXPECT_EQ(opens[0].c, kOpenExisting);
    EXPECT_EQ(opens[0].d, kFileAttributeNormal);
}

}  // namespace
}  // namespace platix
