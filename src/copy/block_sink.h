// Where the copy loop puts its blocks. A sink receives every block in source order,
// with its source offset.
#pragma once

#include <cstdint>

#include "copy/copy_buffers.h"
#include "copy/copy_events.h"

namespace platix {

class BlockSink {
public:
    virtual ~BlockSink() = default;
    // Before the first block, with the job's work buffers. False: the job cannot
    // begin (reported).
    virtual bool Begin(CopyEvents& events, CopyBuffers& buffers);
    // Takes the `length` bytes at `data`, the source's bytes from `position`. False:
    // the job ends (reported).
    virtual bool WriteBlock(CopyEvents& events, std::int64_t position, const std::uint8_t* data,
                            std::int64_t length) = 0;

    // After the last block of a job that ends done, before the flush. False: the
    // job ends terminated (reported).
    virtual bool Finish(CopyEvents& events, std::int64_t position);

    enum class FlushResult { Flushed, NothingToFlush, Failed };
    // After the job, its buffers released: gets what was written onto the device.
    // A failure is reported as one at `position` when `report` is set.
    virtual FlushResult Flush(CopyEvents& events, std::int64_t position, bool report);
};

}  // namespace platix
