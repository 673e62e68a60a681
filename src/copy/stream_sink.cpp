/*
 * Writes a copy's blocks to a stream in order. A stream can't skip ahead, so a free block goes out
 * as zeros; positions serve only to report where a write failed.
 */
#include "copy/stream_sink.h"

#include <algorithm>

namespace platix {

bool StreamSink::WriteBlock(CopyObserver& events, std::int64_t position, const std::uint8_t* data,
                            std::int64_t length) {
    if (WriteDevice(handle_, data, length) == length) return true;
    const std::uint32_t code = LastError();
    // A short write may leave no error code; a general failure then stands in.
    events.Notify(copy_event::TargetFailed{TargetStep::Write, position, code != kErrorSuccess ? code : kErrorGenFailure,
                                           false});
    return false;
}

bool StreamSink::WritePacked(CopyObserver& events, std::int64_t position, const BlockSlot& slot, std::int64_t length) {
    if (!slot.Free) return WriteBlock(events, position, slot.Data, length);
    constexpr std::int64_t kZeroPiece = 1048576;
    // Allocated once and reused: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
    if (zeros_.empty()) zeros_.assign(kZeroPiece, 0);
    for (std::int64_t at = 0; at < length;) {
        const std::int64_t n = std::min(length - at, kZeroPiece);
        if (!WriteBlock(events, position + at, zeros_.data(), n)) return false;
        at += n;
    }
    return true;
}

}  // namespace platix
