// The copy job's work buffers. Each is written in full once here, so every page is
// mapped before the first block instead of on first touch inside the copy loop.
#include "copy/copy_buffers.h"

#include <cstring>

namespace platix {
namespace {

std::unique_ptr<std::uint8_t[]> AllocateTouched(std::int64_t size) {
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
    std::memset(buffer.get(), 0, static_cast<std::size_t>(size));
    return buffer;
}

}  // namespace

CopyBuffers::CopyBuffers()
    : DataBuffer(AllocateTouched(kMaxBlockSize)),
      ZeroBuffer(AllocateTouched(kMaxBlockSize)),
      PackBuffer(AllocateTouched(kPackBufferSize)) {}

}  // namespace platix
