// Where the copy loop puts its blocks. A sink receives every block in source order,
// with its source offset.
#pragma once

#include <cstdint>

#include "image/block_slot.h"
#include "image/copy_buffers.h"
#include "copy/copy_events.h"

namespace platix {

class BlockSink {
public:
    virtual ~BlockSink() = default;
    // Before the first block, with the job's work buffers. False: the job cannot
    // begin (reported).
    virtual bool Begin(CopyObserver& events, CopyBuffers& buffers);
    // Takes the `length` bytes at `data`, the source's bytes from `position`. False:
    // the job ends (reported).
    virtual bool WriteBlock(CopyObserver& events, std::int64_t position, const std::uint8_t* data,
                            std::int64_t length) = 0;

    // After the last block of a job that ends done, before the flush. False: the
    // job ends terminated (reported).
    virtual bool Finish(CopyObserver& events, std::int64_t position);

    // The same work in two steps, so that compressing can run on another thread:
    // Pack (only when HasPack) prepares the stored form of the block in slot.Data
    // on a codec worker, touching nothing but the slot; WritePacked writes it on the
    // job's thread, in block order. Default: WriteBlock of slot.Data.
    virtual bool HasPack() const { return false; }
    virtual void Pack(BlockSlot& /*slot*/, std::int64_t /*length*/) const {}
    virtual bool WritePacked(CopyObserver& events, std::int64_t position, const BlockSlot& slot, std::int64_t length);

    enum class FlushResult { Flushed, NothingToFlush, Failed };
    // After the job, its buffers released: gets what was written onto the device.
    // A failure is reported as one at `position` when `report` is set.
    virtual FlushResult Flush(CopyObserver& events, std::int64_t position, bool report);
};

}  // namespace platix
