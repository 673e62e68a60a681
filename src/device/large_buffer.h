// Memory for large work buffers (the copy job's 32 and 64 MiB), from the system
// directly. Where the system has large pages the memory is backed by them, so
// touching it the first time costs a few page faults instead of thousands, and it
// goes back to the system as soon as it is released.
#pragma once

#include <cstdint>
#include <memory>

namespace platix {

struct LargeBufferRelease {
    std::int64_t length = 0;
    void operator()(std::uint8_t* buffer) const;
};
using LargeBuffer = std::unique_ptr<std::uint8_t[], LargeBufferRelease>;

// `size` zero bytes. With `touch` every page is mapped now (for a buffer that will
// be written); without, pages are mapped on first use. Throws std::bad_alloc.
LargeBuffer AllocateLargeBuffer(std::int64_t size, bool touch);

}  // namespace platix
