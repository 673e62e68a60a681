// The verify pass's sink: compares the target as read back from its device with
// the chunk digests kept while writing; a differing chunk ends the pass at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "copy/block_sink.h"
#include "image/image_digest.h"

namespace platix {

class CompareSink final : public BlockSink {
public:
    // `skipFree`: free blocks of the read-back are left out, as they were when
    // writing; otherwise they are compared as zeros.
    CompareSink(const ChunkDigests& expected, std::int64_t totalBytes, bool skipFree = false)
        : expected_(expected), totalBytes_(totalBytes), skipFree_(skipFree) {}

    bool Begin(CopyObserver& events, CopyBuffers& buffers) override;
    // False at the first chunk that differs (reported as the verify's end).
    bool WriteBlock(CopyObserver& events, std::int64_t position, const std::uint8_t* data,
                    std::int64_t length) override;
    bool Finish(CopyObserver& events, std::int64_t position) override;
    bool WritePacked(CopyObserver& events, std::int64_t position, const BlockSlot& slot, std::int64_t length) override;

private:
    bool Compare(CopyObserver& events);

    const ChunkDigests& expected_;
    const std::int64_t totalBytes_;
    const bool skipFree_;
    ChunkDigests actual_;
    std::size_t compared_ = 0;
};

}  // namespace platix
