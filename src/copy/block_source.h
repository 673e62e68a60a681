// Where the copy loop gets its blocks from. A source delivers the block that
// starts at a source offset; what it cannot read it delivers as zeros and reports.
#pragma once

#include <cstdint>

#include "image/block_slot.h"
#include "image/copy_buffers.h"
#include "copy/copy_events.h"

namespace platix {

// What a source may do between the pieces of a slow read (going over a failed
// block again): give the front end its turn, so progress and Stop keep working.
class ReadBreaks {
public:
    virtual ~ReadBreaks() = default;
    // Handles pending user input once. True: Stop arrived; the source gives the
    // block up and returns false without reporting anything.
    virtual bool TakeBreak() = 0;
};

class BlockSource {
public:
    virtual ~BlockSource() = default;
    // Before the first block, with the job's work buffers. False: the job cannot
    // begin (reported).
    virtual bool Begin(CopyObserver& events, CopyBuffers& buffers);
    // Puts the block at `position` into `data` (room for kMaxBlockSize bytes).
    // `length` is the length the loop asks for; a source whose blocks have lengths
    // of their own replaces it. False: the job ends (reported), or it stops because
    // `breaks` said so.
    virtual bool ReadBlock(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                           std::int64_t& length) = 0;
    // After the last block of a job that reached its end. False: the source shows
    // damage there (reported).
    virtual bool End(CopyObserver& events);
    // True when the source cuts a block short only where its own ranges end: the
    // length it delivers does not become the job's block size.
    virtual bool CutsAtRanges() const { return false; }

    // The same work in two steps, so that restoring can run on another thread:
    // ReadStored reads the block at `position` into `slot` as it is stored, on the
    // job's thread, and sets `length` as ReadBlock does; Unpack (only when HasUnpack)
    // turns the stored form into the block in slot.Data on a codec worker, touching
    // nothing but the slot; Unpacked, back on the job's thread in block order,
    // reports a stored form that did not restore. Default: ReadBlock into slot.Data.
    virtual bool ReadStored(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, BlockSlot& slot,
                            std::int64_t& length);
    virtual bool HasUnpack() const { return false; }
    virtual void Unpack(BlockSlot& /*slot*/, std::int64_t /*length*/) const {}
    virtual bool Unpacked(CopyObserver& /*events*/, const BlockSlot& /*slot*/, std::int64_t /*length*/) { return true; }
};

}  // namespace platix
