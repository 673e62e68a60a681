// The copy loop as a driver of any block source into any block sink, reporting to
// any observer; and where the kinds of source and sink are chosen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "copy/copy_loop.h"
#include "shell/copy_endpoints.h"
#include "shell/progress_texts.h"
#include "support/scripted_front_end.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

// Delivers byte i of the source as (i % 251) and records what was asked.
struct CountingSource : BlockSource {
    // The length is left as requested, so no read is ever short. As 251 does not divide the block
    // size, the pattern shifts between blocks: position 65536 starts with 65536 % 251 = 25, and a
    // block delivered for the wrong position would show.
    bool ReadBlock(CopyObserver&, ReadBreaks&, std::int64_t position, std::uint8_t* data, std::int64_t& length) override {
        for (std::int64_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>((position + i) % 251);
        asked.push_back({position, length});
        return true;
    }
    bool End(CopyObserver&) override {
        ++ends;
        return true;
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> asked;
    int ends = 0;
};

// Keeps every block; fails the write of block `failAt` (counted from 1) when set.
struct KeepingSink : BlockSink {
    bool WriteBlock(CopyObserver& events, std::int64_t position, const std::uint8_t* data,
                    std::int64_t length) override {
        // The number of this block is the count of blocks kept so far plus one. A failed block is
        // not kept, so a repeated write would fail again, and the default failAt of 0 matches no
        // block. The sink itself sends the event before it returns false.
        if (static_cast<int>(offsets.size()) + 1 == failAt) {
            events.Notify(copy_event::TargetFailed{TargetStep::Write, position, 5, false});
            return false;
        }
        offsets.push_back(position);
        // Bytes are appended in order of arrival, whatever their position, so a test has to check
        // offsets as well before it reads bytes as the target's content.
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    // Only the report flag is kept, as this is what differs between a finished job and a failed
    // one.
    FlushResult Flush(CopyObserver&, std::int64_t, bool report) override {
        flushReports.push_back(report);
        return FlushResult::Flushed;
    }
    int failAt = 0;
    std::vector<std::int64_t> offsets;
    std::vector<std::uint8_t> bytes;
    std::vector<bool> flushReports;
};

// Records the loop's events as short words.
struct RecordingEvents : CopyObserver {
    void Notify(const CopyEvent& event) override {
        using namespace copy_event;
        // The visitor picks its branch by the event's type, stripped of const and reference so
        // that is_same_v can match. An event type without a branch adds no word, so comparing seen
        // does not prove that no such event was sent.
        std::visit(
            [this](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, BlockSizeChanged>) seen.push_back("size " + std::to_string(e.BlockSize));
                else if constexpr (std::is_same_v<E, SourceSeekFailed>) seen.push_back("seek");
                else if constexpr (std::is_same_v<E, ReadFailed>) seen.push_back("read");
                else if constexpr (std::is_same_v<E, SourceGone>) seen.push_back("gone");
                else if constexpr (std::is_same_v<E, ImageSeekFailed>) seen.push_back("image seek");
                else if constexpr (std::is_same_v<E, ImageEnded>) seen.push_back("image end");
                else if constexpr (std::is_same_v<E, ImageDamaged>) seen.push_back("damaged");
                else if constexpr (std::is_same_v<E, TargetFailed>)
                    seen.push_back("write " + std::to_string(e.Position) + " " + std::to_string(e.Code));
                else if constexpr (std::is_same_v<E, DigestChecked>)
                    seen.push_back("digest " + std::to_string(static_cast<int>(e.Result)));
                else if constexpr (std::is_same_v<E, VerifyStarted>) seen.push_back("verify");
                else if constexpr (std::is_same_v<E, VerifyEnded>) seen.push_back("verified " + std::to_string(e.FirstDifference));
                else if constexpr (std::is_same_v<E, VerifyCannotReadBack>) seen.push_back("no read-back");
                else if constexpr (std::is_same_v<E, TemporaryFileRemoved>) seen.push_back("temp removed");
                else if constexpr (std::is_same_v<E, TargetNotRenamed>) seen.push_back("not renamed");
                else if constexpr (std::is_same_v<E, AverageSpeed>) seen.push_back("speed " + SpeedText(e.Speed));
                else if constexpr (std::is_same_v<E, JobEnded>)
                    seen.push_back("end " + std::to_string(static_cast<int>(e.Outcome)) + " " +
                                   std::to_string(e.Position) + " " + std::to_string(e.Sector));
            },
            event);
    }
    std::vector<std::string> seen;
};

TEST(BlockStream, TheLoopDrivesAnySourceIntoAnySinkAndReportsToTheObserver) {
    TestApp t;
    ScriptedFrontEnd front{t.app};
    CountingSource source;
    KeepingSink sink;
    RecordingEvents events;
    // The 100000 bytes need two blocks, a full one of 65536 and a rest of 34464. The end event
    // gives the sector as 100000 / 512 = 195, rounded down.
    EXPECT_EQ(CopyBlocks(events, front, t.app, t.app.Stop, source, sink, CopyExtent{100000, 512}), CopyOutcome::Done);

    EXPECT_EQ(source.asked, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 65536}, {65536, 34464}}));
    EXPECT_EQ(source.ends, 1);
    EXPECT_EQ(sink.offsets, (std::vector<std::int64_t>{0, 65536}));
    ASSERT_EQ(sink.bytes.size(), 100000u);
    // Every 997th byte is compared, which covers both blocks. As 997 is not a multiple of 251, the
    // samples meet different pattern values.
    for (std::size_t i = 0; i < sink.bytes.size(); i += 997) ASSERT_EQ(sink.bytes[i], i % 251) << i;
    EXPECT_EQ(sink.flushReports, (std::vector<bool>{true}));
    // The speed is the session's own and outlives the job.
    EXPECT_EQ(events.seen, (std::vector<std::string>{"speed 33.3 MB/s", "end 0 100000 195"}));
    // In decimal megabytes 33.3 MB/s corresponds to 100000 bytes in 3 ms; the same figure must be
    // found in the event and in the session.
    EXPECT_EQ(SpeedText(t.app.LastSpeed), "33.3 MB/s");
    EXPECT_TRUE(t.lines.empty());  // the loop itself writes no text
}

TEST(BlockStream, AFailedWriteEndsTheJobAndItsFlushReportsNothingMore) {
    TestApp t;
    ScriptedFrontEnd front{t.app};
    // A speed from an earlier job is already present, so the 32.8 MB/s expected below shows that
    // the failed job reports its own speed and not the old one.
    t.app.LastSpeed = CopySpeed{7000000, 1000};  // 7.0 MB/s
    CountingSource source;
    KeepingSink sink;
    sink.failAt = 2;
    RecordingEvents events;
    EXPECT_EQ(CopyBlocks(events, front, t.app, t.app.Stop, source, sink, CopyExtent{200000, 512}), CopyOutcome::Terminated);
    // The source's End is called only once the copy has got through, whereas the sink is flushed
    // after a failure too, with report set to false.
    EXPECT_EQ(source.ends, 0);
    EXPECT_EQ(sink.flushReports, (std::vector<bool>{false}));
    // The sink's own failure event comes first and the loop adds no second one. The job ends at
    // the position of the failed block, 65536, which is sector 128, and counts nothing of that
    // block as written.
    EXPECT_EQ(events.seen,
              (std::vector<std::string>{"write 65536 5", "speed 32.8 MB/s", "end 2 65536 128"}));
}

struct KindCase {
    const char* what;
    bool isFile;
    bool isCompressed;
    const char* path;
    EndpointKind source;
    EndpointKind target;
    bool records;  // the target takes compressed block records
};

TEST(EndpointKinds, AreChosenFromTheEntryWhenSourceAndTargetAreOpened) {
    using K = EndpointKind;
    // The rows separate the flag from the path. Being a null file matters only for the target,
    // whatever the letter case or the path separator; as a source the same entry is an ordinary
    // raw file. The null image has no compressed flag and still takes records, so there the file
    // name decides. For a disk the compressed flag has no effect.
    const KindCase cases[] = {
        {"raw file", true, false, "/d/disk.img", K::RawFile, K::RawFile, false},
        {"compressed image", true, true, "/d/DISK.IMGC", K::ImageFile, K::ImageFile, true},
        {"null raw", true, false, "/d/NULL.img", K::RawFile, K::Discard, false},
        {"null image", true, false, "C:\\x\\null.imgc", K::RawFile, K::Discard, true},
        {"disk", false, false, "", K::Disk, K::Disk, false},
        {"compressed flag on a disk", false, true, "", K::Disk, K::Disk, false},
    };
    for (const KindCase& c : cases) {
        // Each row gets a fresh entry, so no field carries over from the row before.
        TDeviceTable entry;
        entry.IsFile = c.isFile;
        entry.IsCompressed = c.isCompressed;
        entry.FilePath = c.path;
        EXPECT_EQ(SourceEndpointOf(entry).Kind, c.source) << c.what;
        EXPECT_EQ(TargetEndpointOf(entry).Kind, c.target) << c.what;
        EXPECT_EQ(TargetEndpointOf(entry).Records, c.records) << c.what;
    }
}

}  // namespace
}  // namespace platix::testing
