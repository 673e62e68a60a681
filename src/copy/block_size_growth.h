// The block size of a job: 64 KiB at first, doubled every ten blocks while ten
// blocks take less than a second, up to kMaxBlockSize; it never shrinks.
#pragma once

#include <cstdint>

#include "image/copy_buffers.h"
#include "copy/copy_front_end.h"

namespace platix {

class BlockSizeGrowth {
public:
    explicit BlockSizeGrowth(CopyFrontEnd& clock) : clock_(clock) {}

    // Counts the block about to be read; returns the size it grew to before that
    // block, 0 when it did not grow.
    std::int64_t BeforeBlock();

    // The size of the next block; the loop cuts it at the end of the source, and a
    // source whose blocks have lengths of their own replaces it.
    std::int64_t Size = kInitialBlockSize;

private:
    CopyFrontEnd& clock_;
    std::int64_t blocks_ = 0;
    std::int64_t lastCheckMs_ = 0;  // 0: no reading taken yet
};

}  // namespace platix
