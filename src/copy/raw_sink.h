// Positioned writes onto a disk or a raw image file: byte P of the source lands
// at offset P. A file the job created itself gets holes for its zero blocks.
#pragma once

#include "copy/block_sink.h"
#include "device/device_io.h"

namespace platix {

class RawSink final : public BlockSink {
public:
    // `targetIsFile` adds the hint about free space to a failure. With
    // `leaveHoles` (a fresh, empty file) all-zero pieces of a block are skipped and
    // the file gets its length when it is flushed.
    RawSink(Handle handle, bool targetIsFile, bool leaveHoles = false)
        : handle_(handle), targetIsFile_(targetIsFile), leaveHoles_(leaveHoles) {}

    bool Begin(CopyObserver& events, CopyBuffers& buffers) override;
    bool WriteBlock(CopyObserver& events, std::int64_t position, const std::uint8_t* data,
                    std::int64_t length) override;
    FlushResult Flush(CopyObserver& events, std::int64_t position, bool report) override;

private:
    // The unit of holes: the page and file-system block size of most systems.
    static constexpr std::int64_t kHolePiece = 4096;
    // Writes `length` bytes at `offset`; a failure is reported at the block's offset.
    bool WriteAt(CopyObserver& events, std::int64_t block, std::int64_t offset, const std::uint8_t* data,
                 std::int64_t length);

    Handle handle_;
    bool targetIsFile_;
    bool leaveHoles_;
    std::int64_t end_ = 0;  // the end of the last block taken, written or left as a hole
};

// Flushes `handle`; a failure is reported as a write failure at `position`.
BlockSink::FlushResult FlushTarget(CopyObserver& events, Handle handle, std::int64_t position, bool report,
                                   bool targetIsFile);

}  // namespace platix
