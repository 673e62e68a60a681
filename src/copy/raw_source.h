// Positioned reads of a disk or a raw image file.
#pragma once

#include "copy/block_salvage.h"
#include "copy/block_source.h"
#include "copy/rescue_passes.h"
#include <string>
#include <utility>

#include "device/device_io.h"

namespace platix {

// A disk's second handle, unbuffered, for reading failed blocks again, opened at
// the first failure; an image or file source (no path) keeps its one handle, and
// so does a disk that cannot be opened that way. Closed when it goes.
class UnbufferedRetryHandle {
public:
    explicit UnbufferedRetryHandle(std::string devicePath) : path_(std::move(devicePath)) {}
    ~UnbufferedRetryHandle();
    UnbufferedRetryHandle(const UnbufferedRetryHandle&) = delete;
    UnbufferedRetryHandle& operator=(const UnbufferedRetryHandle&) = delete;

    // The unbuffered handle, or `fallback`.
    Handle Get(Handle fallback);

private:
    std::string path_;
    Handle handle_ = kInvalidHandle;
    bool tried_ = false;
};

class RawSource final : public BlockSource {
public:
    // `sourceBytes`: what the source holds; a block reaching past it is filled up
    // with zeros. `sectorSize` numbers the sector of a read error (0: none).
    // `devicePath` (a disk's; empty for a file): failed blocks are read again
    // through an unbuffered handle of it.
    RawSource(Handle handle, std::int64_t sourceBytes, std::int64_t sectorSize, std::string devicePath = {})
        : handle_(handle), sourceBytes_(sourceBytes), sectorSize_(sectorSize), retry_(std::move(devicePath)),
          salvage_(handle, sectorSize) {}

    // With a rescue the copy pass skips ahead after a failed block (`rescue`
    // deferred; rescue_passes.h) or goes over the block at once within its limits.
    void UseRescue(RescueRun* rescue) {
        rescue_ = rescue;
        salvage_.UseRescue(rescue);
    }
    // Where failed blocks are read again: the unbuffered handle of a disk, else
    // the source's own.
    Handle RetryHandle() { return retry_.Get(handle_); }

    // A block that cannot be positioned or read is gone over again in pieces and
    // sectors; what stays unreadable comes back as zeros. A source that is gone
    // ends the job.
    bool ReadBlock(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                   std::int64_t& length) override;

private:
    Handle handle_;
    std::int64_t sourceBytes_;
    std::int64_t sectorSize_;
    UnbufferedRetryHandle retry_;
    BlockSalvage salvage_;
    RescueRun* rescue_ = nullptr;
};

}  // namespace platix
