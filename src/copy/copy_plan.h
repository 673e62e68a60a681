// How a job moves the blocks between its two endpoints: which block source reads
// the source, which sink takes the blocks, how many bytes the job moves, and what
// reads the target back for a verify.
#pragma once

#include <cstdint>
#include <optional>

#include "image/block_codec.h"
#include "copy/copy_endpoint.h"
#include "copy/image_sink.h"
#include "copy/image_source.h"
#include "image/image_used_map.h"
#include "copy/null_sink.h"
#include "copy/raw_sink.h"
#include "copy/raw_source.h"
#include "copy/rescue_areas.h"
#include "copy/rescue_limits.h"
#include "copy/rescue_passes.h"
#include "copy/stream_sink.h"
#include "copy/stream_source.h"
#include "copy/used_blocks_source.h"

namespace platix {

// What the user chose beyond the two endpoints.
struct CopyOptions {
    CompressionLevel Level = CompressionLevel::Exact;  // of a compressed target's blocks
    bool VerifyAfterWrite = false;  // read the target back and compare it with what was written
    int CodecThreads = 0;           // threads that compress or restore blocks; 0: one per processor
    RescueLimits Rescue;            // what the retries of a failing source may spend
    // The areas of an earlier job's map: only what is not finished there is read.
    const RescueAreas* Resume = nullptr;
    // Copy every sector of a disk source, its free space included (no used map).
    bool AllSectors = false;
    // Free space of a used-blocks job or image is zeroed on a disk target instead
    // of keeping what the target held there.
    bool ZeroFree = false;
    // A compressed source's damaged records are restored as far as they go (zeros
    // for the rest) and the job goes on, as over unreadable sectors.
    bool IgnoreDamage = false;
    // A disk target takes the source's bytes up to here only (a shrunk partition
    // follows them); 0: up to its own end.
    std::int64_t TargetEnd = 0;
};

// A rescue of a failing source (rescue_passes.h): its run, and the source its later
// passes read through (a disk unbuffered).
struct RescueHook {
    RescueRun* Run = nullptr;
    RawSource* Source = nullptr;
};

// What the loop needs to know of the source beyond its blocks.
struct CopyExtent {
    std::int64_t TotalBytes = 0;  // the source bytes the job moves
    std::int64_t SectorSize = 0;  // of the source, for the sector numbers shown
    // The bytes really read: progress, speed and time left count these. Free
    // blocks count nothing. 0: TotalBytes.
    std::int64_t CountedBytes = 0;
    // The verify compares only what is not free (the target's free space holds
    // other data); otherwise free blocks are compared as zeros.
    bool VerifySkipsFree = false;
    // A disk target smaller than the source holds the bytes up to here only; what
    // lies beyond is neither written nor verified.
    std::int64_t TargetEnd = INT64_MAX;
    std::int64_t Counted() const { return CountedBytes > 0 ? CountedBytes : TotalBytes; }
};

class CopyPlan {
public:
    // The endpoints are open. Whatever the job writes stays: the target stops
    // being a fresh file.
    CopyPlan(const SourceEndpoint& source, TargetEndpoint& target, const CopyOptions& options);
    CopyPlan(const CopyPlan&) = delete;
    CopyPlan& operator=(const CopyPlan&) = delete;

    BlockSource& Source() { return *source_; }
    BlockSink& Sink() { return *sink_; }
    // The read-back of a verify (a raw target at its offsets, an image decoded);
    // none without a verify or for a read test.
    BlockSource* ReadBack() { return readBack_; }
    const CopyExtent& Extent() const { return extent_; }
    // A raw source is rescued: in passes after the copy pass when the target takes
    // positioned writes and nothing is verified, otherwise block by block at once.
    RescueHook Rescue() { return rescue_ ? RescueHook{&*rescue_, &*rawSource_} : RescueHook{}; }

private:
    CopyExtent extent_;
    // The used bytes of the job: a disk source's map, or the map a compressed
    // source carries.
    ByteRanges used_;
    const ByteRanges* usedMap_ = nullptr;
    // What a verify reads back of a disk smaller than the source: what it holds.
    ByteRanges verifyMap_;
    std::optional<UsedBlocksSource> usedSource_;
    std::optional<UsedBlocksSource> usedBack_;
    std::optional<RawSource> rawSource_;
    std::optional<ImageRecordSource> imageSource_;
    std::optional<StreamSource> streamSource_;
    std::optional<RescueRun> rescue_;
    BlockSource* source_ = nullptr;
    std::optional<RawSink> rawSink_;
    std::optional<ImageRecordSink> imageSink_;
    std::optional<StreamSink> streamSink_;
    NullSink nullSink_;
    BlockSink* sink_ = &nullSink_;
    std::optional<RawSource> rawBack_;
    std::optional<ImageRecordSource> imageBack_;
    BlockSource* readBack_ = nullptr;
};

}  // namespace platix
