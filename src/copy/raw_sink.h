// Positioned writes onto a disk or a raw image file: byte P of the source lands
// at offset P.
#pragma once

#include "copy/block_sink.h"
#include "device/device_io.h"

namespace platix {

class RawSink final : public BlockSink {
public:
    // `targetIsFile` adds the hint about free space to a failure.
    RawSink(Handle handle, bool targetIsFile) : handle_(handle), targetIsFile_(targetIsFile) {}

    bool WriteBlock(CopyEvents& events, std::int64_t position, const std::uint8_t* data,
                    std::int64_t length) override;
    FlushResult Flush(CopyEvents& events, std::int64_t position, bool report) override;

private:
    Handle handle_;
    bool targetIsFile_;
};

// Flushes `handle`; a failure is reported as a write failure at `position`.
BlockSink::FlushResult FlushTarget(CopyEvents& events, Handle handle, std::int64_t position, bool report,
                                   bool targetIsFile);

}  // namespace platix
