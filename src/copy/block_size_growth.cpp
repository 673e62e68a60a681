#include "copy/block_size_growth.h"

#include <algorithm>

namespace platix {
namespace {

constexpr std::int64_t kAdaptationPeriod = 10;  // blocks between two looks at the clock
constexpr std::int64_t kFastMs = 1000;          // ten blocks faster than this double the block size

}  // namespace

// The clock is read where blocks are read: the reader can run ahead of the writer
// only by the few blocks in flight, so ten blocks read in under a second are ten
// blocks that also went through the codec and onto the target that fast.
std::int64_t BlockSizeGrowth::BeforeBlock() {
    ++blocks_;
    if (blocks_ % kAdaptationPeriod != 0) return 0;
    if (lastCheckMs_ == 0) {
        lastCheckMs_ = clock_.NowMs();
        return 0;
    }
    const std::int64_t reading = clock_.NowMs();
    const std::int64_t elapsed = reading - lastCheckMs_;
    lastCheckMs_ = reading;
    if (elapsed >= kFastMs) return 0;
    Size = std::min(Size * 2, kMaxBlockSize);
    return Size;
}

}  // namespace platix
