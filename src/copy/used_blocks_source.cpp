/*
 * Splits a disk into used blocks, passed on to the wrapped source, and free blocks that are never
 * read. Both read methods ask Cut first, which moves next_ forward through the used ranges.
 */
#include "copy/used_blocks_source.h"

#include <algorithm>

#include "image/copy_buffers.h"

namespace platix {

bool UsedBlocksSource::Begin(CopyObserver& events, CopyBuffers& buffers) {
    next_ = 0;
    return inner_.Begin(events, buffers);
}

bool UsedBlocksSource::Cut(std::int64_t position, std::int64_t& length) {
    const std::vector<ByteRange>& ranges = used_.Ranges();
    // Positions only grow within a job (Begin starts again from the front).
    while (next_ < ranges.size() && ranges[next_].End() <= position) ++next_;
    // With used ranges 0-4096 and 8192-12288, position 1024 is used and cut to at most 3072 bytes;
    // position 4096 is free up to 8192.
    if (next_ < ranges.size() && ranges[next_].Start <= position) {
        length = std::min(length, ranges[next_].End() - position);
        return false;
    }
    const std::int64_t freeEnd = next_ < ranges.size() ? std::min(ranges[next_].Start, totalBytes_) : totalBytes_;
    // The requested length is replaced, not just shortened, so a free block can come out longer
    // than asked.
    length = std::min(freeEnd - position, kMaxBlockSize);
    return true;
}

bool UsedBlocksSource::ReadBlock(CopyObserver& events, ReadBreaks& breaks, std::int64_t position,
                                 std::uint8_t* data, std::int64_t& length) {
    if (!Cut(position, length)) return inner_.ReadBlock(events, breaks, position, data, length);
    std::fill_n(data, static_cast<std::size_t>(length), std::uint8_t{0});
    return true;
}

bool UsedBlocksSource::ReadStored(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, BlockSlot& slot,
                                  std::int64_t& length) {
    // Set for used blocks too, since Unpack and Unpacked decide by this flag.
    slot.Free = Cut(position, length);
    if (slot.Free) return true;
    return inner_.ReadStored(events, breaks, position, slot, length);
}

}  // namespace platix
