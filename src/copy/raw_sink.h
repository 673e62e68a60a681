// Positioned writes onto a disk or a raw image file: byte P of the source lands
// at offset P. A file the job created itself gets holes for its zero blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "copy/block_sink.h"
#include "device/device_io.h"

namespace platix {

class RawSink final : public BlockSink {
public:
    // `targetIsFile` adds the hint about free space to a failure. With
    // `leaveHoles` (a fresh, empty file) all-zero pieces of a block are skipped and
    // the file gets its length when it is flushed.
    // Free blocks of a used-blocks job stay holes in such a file; a disk keeps what
    // it holds there unless `zeroFree`. Zeros a disk must hold (free space with
    // `zeroFree`, an image's zero runs) are asked of the device's zeroing request
    // first and written only where it has none.
    RawSink(Handle handle, bool targetIsFile, bool leaveHoles = false, bool zeroFree = false)
        : handle_(handle), targetIsFile_(targetIsFile), leaveHoles_(leaveHoles), zeroFree_(zeroFree) {}

    bool Begin(CopyObserver& events, CopyBuffers& buffers) override;
    bool WriteBlock(CopyObserver& events, std::int64_t position, const std::uint8_t* data,
                    std::int64_t length) override;
    FlushResult Flush(CopyObserver& events, std::int64_t position, bool report) override;
    // A disk smaller than the source: nothing is written from `end` on (what lies
    // there is outside every partition, and the partition table is rebuilt).
    void EndAt(std::int64_t end) { limit_ = end; }
    bool WritePacked(CopyObserver& events, std::int64_t position, const BlockSlot& slot, std::int64_t length) override;

private:
    // Makes [position, position + length) zeros on the target.
    bool WriteZeros(CopyObserver& events, std::int64_t position, std::int64_t length);

    // The unit of holes: the page and file-system block size of most systems.
    static constexpr std::int64_t kHolePiece = 4096;
    // Writes `length` bytes at `offset`; a failure is reported at the block's offset.
    bool WriteAt(CopyObserver& events, std::int64_t block, std::int64_t offset, const std::uint8_t* data,
                 std::int64_t length);

    Handle handle_;
    bool targetIsFile_;
    bool leaveHoles_;
    bool zeroFree_;
    bool zeroingRequest_ = true;      // false once the device turned the request down
    std::vector<std::uint8_t> zeros_;  // what zeros are written from, made at the first need
    std::int64_t limit_ = INT64_MAX;
    std::int64_t end_ = 0;  // the end of the last block taken, written or left as a hole
};

// Flushes `handle`; a failure is reported as a write failure at `position`.
BlockSink::FlushResult FlushTarget(CopyObserver& events, Handle handle, std::int64_t position, bool report,
                                   bool targetIsFile);

}  // namespace platix
