// The three work buffers of one copy job.
#pragma once

#include <cstdint>
#include <memory>

namespace platix {

inline constexpr std::int64_t kMaxBlockSize = 33554432;          // 32 MiB
inline constexpr std::int64_t kPackBufferSize = 2 * kMaxBlockSize;  // room for one block record
inline constexpr std::int64_t kInitialBlockSize = 65536;
inline constexpr std::int64_t kImageHeaderSize = 4096;

// Allocated once when a job starts and released on every way out of it.
struct CopyBuffers {
    CopyBuffers();  // allocates and touches all three; ZeroBuffer is all zeros
    std::unique_ptr<std::uint8_t[]> DataBuffer;  // kMaxBlockSize bytes, the current block
    std::unique_ptr<std::uint8_t[]> ZeroBuffer;  // kMaxBlockSize bytes of zeros
    std::unique_ptr<std::uint8_t[]> PackBuffer;  // kPackBufferSize bytes, one block record
};

}  // namespace platix
