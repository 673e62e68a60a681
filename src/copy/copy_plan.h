// How a job moves the blocks between its two endpoints: which block source reads
// the source, which sink takes the blocks, how many bytes the job moves, and what
// reads the target back for a verify.
#pragma once

#include <cstdint>
#include <optional>

#include "copy/block_codec.h"
#include "copy/copy_endpoint.h"
#include "copy/image_sink.h"
#include "copy/image_source.h"
#include "copy/null_sink.h"
#include "copy/raw_sink.h"
#include "copy/raw_source.h"

namespace platix {

// What the user chose beyond the two endpoints.
struct CopyOptions {
    CompressionLevel Level = CompressionLevel::Exact;  // of a compressed target's blocks
    bool VerifyAfterWrite = false;  // read the target back and compare it with what was written
    int CodecThreads = 0;           // threads that compress or restore blocks; 0: one per processor
};

// What the loop needs to know of the source beyond its blocks.
struct CopyExtent {
    std::int64_t TotalBytes = 0;  // the source bytes the job moves
    std::int64_t SectorSize = 0;  // of the source, for the sector numbers shown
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

private:
    CopyExtent extent_;
    std::optional<RawSource> rawSource_;
    std::optional<ImageRecordSource> imageSource_;
    BlockSource* source_ = nullptr;
    std::optional<RawSink> rawSink_;
    std::optional<ImageRecordSink> imageSink_;
    NullSink nullSink_;
    BlockSink* sink_ = &nullSink_;
    std::optional<RawSource> rawBack_;
    std::optional<ImageRecordSource> imageBack_;
    BlockSource* readBack_ = nullptr;
};

}  // namespace platix
