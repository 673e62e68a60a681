// A disk read by what its file systems use: the used ranges come from the source
// it wraps, the free ranges are not read at all and travel as free blocks (zeros
// the sink stores as zero runs, holes, or nothing).
#pragma once

#include <cstddef>

#include "base/byte_ranges.h"
#include "copy/block_source.h"

namespace platix {

class UsedBlocksSource final : public BlockSource {
public:
    // `used` lives as long as the source; blocks never straddle its boundaries, nor
    // reach past `totalBytes`.
    UsedBlocksSource(BlockSource& inner, const ByteRanges& used, std::int64_t totalBytes)
        : inner_(inner), used_(used), totalBytes_(totalBytes) {}

    bool Begin(CopyObserver& events, CopyBuffers& buffers) override;
    bool ReadBlock(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                   std::int64_t& length) override;
    bool End(CopyObserver& events) override { return inner_.End(events); }
    bool CutsAtRanges() const override { return true; }

    bool ReadStored(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, BlockSlot& slot,
                    std::int64_t& length) override;
    bool HasUnpack() const override { return inner_.HasUnpack(); }
    void Unpack(BlockSlot& slot, std::int64_t length) const override {
        if (!slot.Free) inner_.Unpack(slot, length);
    }
    bool Unpacked(CopyObserver& events, const BlockSlot& slot, std::int64_t length) override {
        return slot.Free || inner_.Unpacked(events, slot, length);
    }

private:
    // Cuts `length` at the next boundary of the map; true when [position, ...) is
    // free. A free block may be as long as a block can be.
    bool Cut(std::int64_t position, std::int64_t& length);

    BlockSource& inner_;
    const ByteRanges& used_;
    const std::int64_t totalBytes_;
    std::size_t next_ = 0;  // the first used range that ends after the last position asked for
};

}  // namespace platix
