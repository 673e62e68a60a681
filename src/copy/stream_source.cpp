/*
 * Serves a raw stream as blocks: the bytes already taken from it come first, then the pipe is read
 * on, with headUsed_ marking where one gives way to the other.
 */
#include "copy/stream_source.h"

#include <algorithm>
#include <cstring>

namespace platix {

bool StreamSource::Begin(CopyObserver&, CopyBuffers&) {
    headUsed_ = 0;
    return true;
}

bool StreamSource::ReadBlock(CopyObserver& events, ReadBreaks&, std::int64_t position, std::uint8_t* data,
                             std::int64_t& length) {
    length = std::min(length, bytes_ - position);
    const auto head = static_cast<std::int64_t>(head_.size());
    // With 512 head bytes and a first block of 4096, 512 are copied here and 3584 read from the
    // pipe; later blocks get 0 from the head.
    const std::int64_t fromHead = std::clamp<std::int64_t>(head - headUsed_, 0, length);
    if (fromHead > 0) std::memcpy(data, head_.data() + headUsed_, static_cast<std::size_t>(fromHead));
    headUsed_ += fromHead;
    const std::int64_t rest = length - fromHead;
    if (rest == 0 || ReadDevice(handle_, data + fromHead, rest) == rest) return true;
    events.Notify(copy_event::ImageDamaged{ImageDamage::StreamCut});
    return false;
}

bool StreamSource::End(CopyObserver& events) {
    std::uint8_t next = 0;
    // Unused head bytes already prove the stream too long, so the pipe is probed for one more byte
    // only once the head is used up.
    if (headUsed_ >= static_cast<std::int64_t>(head_.size()) && ReadDevice(handle_, &next, 1) != 1) return true;
    events.Notify(copy_event::ImageDamaged{ImageDamage::StreamTooLong});
    return false;
}

}  // namespace platix
