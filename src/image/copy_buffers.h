// The work buffers of one copy job.
#pragma once

#include <cstdint>
#include <memory>

#include "device/large_buffer.h"

namespace platix {

inline constexpr std::int64_t kMaxBlockSize = 33554432;          // 32 MiB
inline constexpr std::int64_t kPackBufferSize = 2 * kMaxBlockSize;  // room for one block record
inline constexpr std::int64_t kInitialBlockSize = 65536;
inline constexpr std::int64_t kImageHeaderSize = 4096;

// Allocated once when a job starts and released on every way out of it.
struct CopyBuffers {
    CopyBuffers();  // allocates both
    LargeBuffer DataBuffer;  // kMaxBlockSize bytes, the current block
    LargeBuffer PackBuffer;  // kPackBufferSize bytes, one block record
};

}  // namespace platix
