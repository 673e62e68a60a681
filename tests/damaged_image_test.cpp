// A damaged compressed image on the in-memory backend: a check names every damaged
// record by its source range and goes on to the end (terminated); a restore that
// ignores damage restores every other record byte for byte and reports the damaged
// ranges as unreadable sectors; a plain restore still stops at the damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "base/byte_access.h"
#include "base/text_format.h"
#include "copy/copy_loop.h"
#include "copy/copy_texts.h"
#include "image/image_format.h"
#include "copy/image_sink.h"
#include "copy/image_source.h"
#include "copy/null_sink.h"
#include "copy/raw_sink.h"
#include "copy/raw_source.h"
#include "image/record_index.h"
#include "shell/app_copy.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

// 1,572,864 bytes, or 3072 sectors of 512. Each of the four patterns in DiskData fills six of the
// 24 blocks.
constexpr std::int64_t kBytes = 24 * 65536;

// Picks the pattern by block number modulo 4: random bytes, repeated text, zeros, sparse bytes.
// For i = 200000 the block is 3 and i divides by 5, so the byte is 200000 % 256 = 64. The seed is
// fixed, so a later call yields the same bytes and can serve as the expected result of a restore.
std::vector<std::uint8_t> DiskData() {
    std::vector<std::uint8_t> data(kBytes, 0);
    std::mt19937 random(11);
    for (std::int64_t i = 0; i < kBytes; ++i) {
        switch ((i / 65536) % 4) {
            case 0: data[i] = static_cast<std::uint8_t>(random()); break;
            // The literal has 19 characters before its terminator, so the index never reaches the
            // zero byte.
            case 1: data[i] = static_cast<std::uint8_t>("damaged image test "[i % 19]); break;
            case 3: data[i] = static_cast<std::uint8_t>(i % 5 == 0 ? i : 0); break;
            default: break;
        }
    }
    return data;
}

// Keeps what a job reports of damage and passes everything on to the log's texts.
struct DamageEvents final : CopyObserver {
    explicit DamageEvents(CopyObserver& inner) : inner(inner) {}
    void Notify(const CopyEvent& event) override {
        if (const auto* d = std::get_if<copy_event::RecordDamaged>(&event)) damaged.push_back(*d);
        if (const auto* z = std::get_if<copy_event::SectorsZeroed>(&event)) zeroed.push_back(*z);
        inner.Notify(event);
    }
    // Held by reference: the inner observer has to outlive this one.
    CopyObserver& inner;
    std::vector<copy_event::RecordDamaged> damaged;
    std::vector<copy_event::SectorsZeroed> zeroed;
};

// Holds copies, because the TestApp and the observers of a run are gone once Read returns. Read
// fills it by position, so the order of the fields matters.
struct JobRun {
    CopyOutcome outcome;
    std::vector<std::string> texts;
    std::vector<copy_event::RecordDamaged> damaged;
    std::vector<copy_event::SectorsZeroed> zeroed;
    std::vector<std::uint8_t> restored;
};

bool Has(const JobRun& run, const std::string& line) {
    return std::find(run.texts.begin(), run.texts.end(), line) != run.texts.end();
}

// The disk saved into an image once, for every test.
const std::vector<std::uint8_t>& GoodImage() {
    // A function-local static: the first caller runs the job, later ones get the same bytes. Tests
    // that damage the image must work on a copy.
    static const std::vector<std::uint8_t> image = [] {
        TestApp t;
        t.backend.AddFile("/disk.img", DiskData());
        CopyLogTexts texts(t.app);
        CopyFrontEnd front;
        const Handle in = OpenDevice("/disk.img", kGenericRead, kShareNone, kOpenExisting, kNoFlags);
        const Handle out = OpenDevice("/good.imgc", kGenericWrite, kShareNone, kCreateAlways, kNoFlags);
        TIdentifyDeviceData id;
        id.LBA = kBytes / 512;
        id.SectorSize = 512;
        RawSource raw(in, kBytes, 512);
        ImageRecordSink sink(out, id, true, false);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(CopyBlocks(texts, front, t.app, t.app.Stop, raw, sink, CopyExtent{kBytes, 512}), CopyOutcome::Done);
        CloseDevice(in);
        CloseDevice(out);
        return t.backend.Object("/good.imgc").data;
    }();
    return image;
}

// Gives the tests the file offsets and source ranges they aim their damage at. The origin check
// makes sure these come from the index written into the image, not from one rebuilt by walking the
// records.
RecordIndex StoredIndex() {
    TestApp t;
    t.backend.AddFile("/i.imgc", GoodImage());
    const Handle h = OpenDevice("/i.imgc", kGenericRead, kShareNone, kOpenExisting, kNoFlags);
    RecordIndex index = LoadRecordIndex(h, kBytes);
    CloseDevice(h);
    EXPECT_EQ(index.Origin, IndexOrigin::Stored);
    return index;
}

// Reads `image` with `handling`: into a raw file (Salvage, Stop) or nowhere (Name).
JobRun Read(const std::vector<std::uint8_t>& image, DamageHandling handling) {
    TestApp t;
    t.backend.AddFile("/x.imgc", image);
    CopyLogTexts texts(t.app);
    DamageEvents events(texts);
    CopyFrontEnd front;
    // Name only checks, so no target is opened. The raw sink is still constructed, on the invalid
    // handle, but is not the one chosen below.
    const bool written = handling != DamageHandling::Name;
    const Handle in = OpenDevice("/x.imgc", kGenericRead, kShareNone, kOpenExisting, kNoFlags);
    const Handle out = written ? OpenDevice("/out.img", kGenericWrite, kShareNone, kCreateAlways, kNoFlags)
                               : kInvalidHandle;
    ImageRecordSource source(in, kBytes, written);
    // The handling has to be set before CopyBlocks starts reading from the source.
    source.HandleDamage(handling, 512);
    RawSink rawSink(out, true);
    NullSink nothing;
    // The two sinks are different types, so one side is cast to the base to give the conditional a
    // common type.
    BlockSink& sink = written ? static_cast<BlockSink&>(rawSink) : nothing;
    // A braced list is evaluated from left to right: the job runs first, and only then are the
    // texts and events copied. With the outcome computed later, the lists would be taken while
    // still empty.
    JobRun run{CopyBlocks(events, front, t.app, t.app.Stop, source, sink, CopyExtent{kBytes, 512}), t.Texts(),
               events.damaged, events.zeroed, {}};
    CloseDevice(in);
    if (written) {
        CloseDevice(out);
        run.restored = t.backend.Object("/out.img").data;
    }
    return run;
}

TEST(DamagedImage, AnUndamagedImageChecksAndRestoresWholeInEveryHandling) {
    for (const DamageHandling handling : {DamageHandling::Name, DamageHandling::Salvage, DamageHandling::Stop}) {
        const JobRun run = Read(GoodImage(), handling);
        EXPECT_EQ(run.outcome, CopyOutcome::Done) << ::testing::PrintToString(run.texts);
        EXPECT_TRUE(run.damaged.empty());
        // The line saying that the digest matches is demanded of the check only; a restore passes
        // with or without it.
        EXPECT_TRUE(Has(run, "摘要相符: 数据与制作镜像时的数据一致.") || handling != DamageHandling::Name);
        if (handling != DamageHandling::Name) {
            EXPECT_EQ(run.restored, DiskData());
        }
    }
}

// Damages a copy of the good image in one way per case, then reads it up to three times. The check
// yields the list of damaged ranges, the salvage must zero exactly those ranges, and a plain
// restore must terminate if there are any.
TEST(DamagedImage, EveryDamageIsNamedAndEveryOtherRecordRestored) {
    const RecordIndex index = StoredIndex();
    ASSERT_GE(index.Records.size(), 8u);
    const IndexedRecord& random = index.Records[4];  // random bytes: one long literal run
    const IndexedRecord& text = index.Records[5];    // repeated text: matches
    ASSERT_FALSE(random.Zeros);
    ASSERT_FALSE(text.Zeros);
    const auto at = [](std::int64_t offset) { return static_cast<std::size_t>(offset); };
    const std::size_t indexAt = at(index.RecordsEnd);
    const std::vector<std::uint8_t>& good = GoodImage();

    struct Case {
        const char* name;
        std::vector<std::uint8_t> image;
        // The ranges named, as (record, fault); a record of -1 stands for the
        // walked tail from `tailFrom` on.
        std::vector<std::pair<int, RecordFault>> named;
        // Whether the log must say that the index was rebuilt. It is compared for equality, so the
        // line must also be missing where this is false.
        bool indexDamaged = false;
        std::int64_t tailFrom = -1;
    };
    std::vector<Case> cases;
    {
        Case c{"a flipped byte in a literal run", good, {{4, RecordFault::WrongBytes}}};
        // XOR with a nonzero mask is sure to change the byte, whatever the image holds there.
        c.image[at(random.FileAt + 8 + 20000)] ^= 0x5A;
        cases.push_back(c);
    }
    {
        Case c{"a flipped byte in a match", good, {{5, RecordFault::DoesNotDecode}}};
        // The last byte of the record: the distance of its last match reaches too far
        // back, or the stream no longer ends where it should.
        c.image[at(text.FileAt + text.RecordLength - 1)] ^= 0xFF;
        cases.push_back(c);
    }
    {
        Case c{"a flipped marker byte", good, {{4, RecordFault::DoesNotDecode}}};
        c.image[at(random.FileAt + 1)] ^= 0x01;
        cases.push_back(c);
    }
    {
        Case c{"a flipped record length", good, {{5, RecordFault::DoesNotDecode}}};
        // Only record 5 may be named, so a wrong length must not shift where the records after it
        // are read.
        c.image[at(text.FileAt + 4)] ^= 0x10;
        cases.push_back(c);
    }
    {
        Case c{"two damaged records", good, {{4, RecordFault::DoesNotDecode}, {7, RecordFault::DoesNotDecode}}};
        c.image[at(random.FileAt)] = 'X';
        // Records 5 and 6 lie between the two damaged ones and must come through, so the job has
        // to resume after the first fault and still find the second.
        c.image[at(index.Records[7].FileAt + 5)] ^= 0x40;
        cases.push_back(c);
    }
    {
        Case c{"a truncated index", good, {}, true};
        // Only the tail of the index is lost. No record is named, yet the check must still end as
        // terminated and the salvage must restore the whole disk.
        c.image.resize(c.image.size() - 7);
        cases.push_back(c);
    }
    {
        Case c{"a wrong footer", good, {}, true};
        c.image[c.image.size() - kIndexFooterSize] = 'q';
        cases.push_back(c);
    }
    {
        Case c{"a truncated image", good, {}, true, text.SourceAt};
        // The cut falls halfway through record 5 and takes the index with it. Records 0 to 4 have
        // to be found by their headers, and everything from record 5 to the end of the disk counts
        // as damaged.
        c.image.resize(at(text.FileAt + text.RecordLength / 2));
        cases.push_back(c);
    }
    {
        Case c{"a damaged header without an index", good, {}, false, random.SourceAt};
        // With the index cut off and its offset set to 0, the image counts as having no index
        // rather than a damaged one, so no rebuild is logged. The walk cannot get past the header
        // of record 4, so the intact records behind it are lost too.
        c.image.resize(indexAt);
        bytes::Store64(c.image.data() + kIndexOffsetAt, 0);
        c.image[at(random.FileAt + 2)] = '?';
        cases.push_back(c);
    }

    const std::vector<std::uint8_t> data = DiskData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What must be named: the records' ranges, then the tail the walk could not
        // reach (in blocks of the loop's own sizes).
        std::vector<std::pair<std::int64_t, std::int64_t>> expected;
        for (const auto& [record, fault] : c.named)
            expected.emplace_back(index.Records[static_cast<std::size_t>(record)].SourceAt,
                                  index.Records[static_cast<std::size_t>(record)].BlockLength);

        const JobRun check = Read(c.image, DamageHandling::Name);
        EXPECT_EQ(check.outcome, CopyOutcome::Terminated) << ::testing::PrintToString(check.texts);
        EXPECT_EQ(Has(check, "镜像的记录索引已损坏, 已按记录头重建."), c.indexDamaged);
        std::vector<std::pair<std::int64_t, std::int64_t>> named;
        for (const auto& d : check.damaged) named.emplace_back(d.Position, d.Bytes);
        if (c.tailFrom < 0) {
            EXPECT_EQ(named, expected);
            // Bounded by both lists, because a failed EXPECT_EQ above does not leave the test.
            for (std::size_t k = 0; k < c.named.size() && k < check.damaged.size(); ++k) {
                // A wrong byte in a literal run still decodes: only the digest finds it.
                EXPECT_EQ(check.damaged[k].Fault, c.named[k].second);
                EXPECT_EQ(check.damaged[k].Lba, check.damaged[k].Position / 512);
                EXPECT_FALSE(check.damaged[k].Salvaged);
            }
        } else {
            ASSERT_FALSE(named.empty());
            EXPECT_EQ(named.front().first, c.tailFrom);
            // The tail may come in several pieces, but they must join without gap or overlap: a
            // piece at 1000 of length 500 has to be followed by one at 1500. Together with the
            // first and last checks this covers the tail exactly.
            for (std::size_t k = 1; k < named.size(); ++k)
                EXPECT_EQ(named[k].first, named[k - 1].first + named[k - 1].second);
            EXPECT_EQ(named.back().first + named.back().second, kBytes);
            // From here on the pieces the check named are the measure for the salvage.
            expected = named;
        }
        if (!expected.empty()) {
            // The summary is the fourth line from the end. rfind with position 0 can match only at
            // the start, so a result of 0 means that the line begins with this text.
            EXPECT_EQ(check.texts.end()[-4].rfind("镜像中有 ", 0), 0u);
        }
        const auto first = std::find_if(check.texts.begin(), check.texts.end(),
                                        [](const std::string& line) { return line.rfind("记录已损坏", 0) == 0; });
        if (!expected.empty()) {
            ASSERT_NE(first, check.texts.end());
            EXPECT_EQ(first->rfind("记录已损坏, 在偏移 " + FormatThousands(expected[0].first) + ";  LBA " +
                                       FormatThousands(expected[0].first / 512) + ", " +
                                       FormatThousands(expected[0].second) + " 字节: ",
                                   0),
                      0u)
                << *first;
        }

        const JobRun salvage = Read(c.image, DamageHandling::Salvage);
        EXPECT_EQ(salvage.outcome, CopyOutcome::Done) << ::testing::PrintToString(salvage.texts);
        // Asserted because the fills below write into this buffer at the expected ranges.
        ASSERT_EQ(salvage.restored.size(), data.size());
        std::vector<std::pair<std::int64_t, std::int64_t>> zeroed;
        for (const auto& z : salvage.zeroed) zeroed.emplace_back(z.Position, z.Bytes);
        EXPECT_EQ(zeroed, expected);
        // Every byte outside the damaged ranges is the disk's.
        std::vector<std::uint8_t> outside = salvage.restored;
        std::vector<std::uint8_t> original = data;
        // Blanks the damaged ranges in both copies, so the comparison covers only what lies
        // outside them.
        for (const auto& [position, length] : expected) {
            std::fill(outside.begin() + position, outside.begin() + position + length, 0);
            std::fill(original.begin() + position, original.begin() + position + length, 0);
        }
        EXPECT_EQ(outside, original);
        for (const auto& d : salvage.damaged) EXPECT_TRUE(d.Salvaged);

        // Without the option a restore stops at the first damaged record, as before.
        if (!expected.empty()) {
            // Cases where only the index is damaged are left out, as they have no damaged record
            // to stop at.
            EXPECT_EQ(Read(c.image, DamageHandling::Stop).outcome, CopyOutcome::Terminated);
        }
    }
}

// Before a job: the log says what the index of an opened image reports.
TEST(DamagedImage, AnOpenedImageWhoseIndexReportsDamageSaysSoBeforeTheJob) {
    const RecordIndex index = StoredIndex();
    const IndexedRecord& third = index.Records[1];  // a compressed record: the cut falls inside it
    ASSERT_FALSE(third.Zeros);
    std::vector<std::uint8_t> cut = GoodImage();
    // Keeps the first 20 bytes of the record, so the cut lies within it and the index is gone.
    cut.resize(static_cast<std::size_t>(third.FileAt + 20));
    const struct {
        const char* name;
        std::vector<std::uint8_t> image;
        // The complete log, so an undamaged image must add no line. For the cut image the lost
        // tail is one range, from the record's source offset to kBytes.
        std::vector<std::string> lines;
    } cases[] = {
        {"whole", GoodImage(), {}},
        {"cut", cut,
         {"镜像的记录索引已损坏, 已按记录头重建.",
          "记录已损坏, 在偏移 " + FormatThousands(third.SourceAt) + ";  LBA " + FormatThousands(third.SourceAt / 512) +
              ", " + FormatThousands(kBytes - third.SourceAt) + " 字节: 无法解码."}},
    };
    for (const auto& c : cases) {
        TestApp t;
        t.backend.AddFile("/x.imgc", c.image);
        t.app.Source.Kind = EndpointKind::ImageFile;
        t.app.Source.Bytes = kBytes;
        t.app.Source.Identity.SectorSize = 512;
        t.app.Source.Device = OpenDevice("/x.imgc", kGenericRead, kShareRead, kOpenExisting, kNoFlags);
        LogImageDamage(t.app);
        CloseDevice(t.app.Source.Device);
        // The handle has just been closed, so the application must not keep its value.
        t.app.Source.Device = kInvalidHandle;
        EXPECT_EQ(t.Texts(), c.lines) << c.name;
    }
}

}  // namespace
}  // namespace platix::testing
