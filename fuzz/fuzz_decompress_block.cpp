// Any byte string as a payload: DecompressBlock must stay inside the payload and the
// output, and agree with the reference decoder on the verdict and the block.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/block_codec.h"
#include "support/reference_codec.h"

namespace {

// Larger announced blocks are refused by the capacity check alone.
constexpr std::int64_t kMostOutput = 1 << 17;

std::int64_t AnnouncedLength(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t first = data[0] | (data[1] << 8);
    if (!(first & 0x8000)) return first;
    if (size < 4) return 0;
    return (first & 0x7FFF) | (static_cast<std::int64_t>(data[2] | (data[3] << 8)) << 15);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::int64_t announced = AnnouncedLength(data, size);
    const std::int64_t capacity = announced < kMostOutput ? announced : kMostOutput;

    // Exactly sized copies, so any read or write past either end is caught.
    std::unique_ptr<std::uint8_t[]> payload(new std::uint8_t[size ? size : 1]);
    if (size > 0) std::memcpy(payload.get(), data, size);
    std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[capacity ? capacity : 1]);
    const std::int64_t restored = platix::DecompressBlock(payload.get(), static_cast<std::int64_t>(size),
                                                          output.get(), capacity);
    if (restored < 0 || restored > capacity) std::abort();

    platix::testing::Bytes in(data, data + size);
    platix::testing::Bytes expected(static_cast<std::size_t>(capacity));
    if (platix::testing::RefDecompress(in, expected) != restored) std::abort();
    if (restored > 0 && std::memcmp(expected.data(), output.get(), static_cast<std::size_t>(restored)) != 0)
        std::abort();

    // One byte less room than the block needs is always refused.
    if (restored > 0 &&
        platix::DecompressBlock(payload.get(), static_cast<std::int64_t>(size), output.get(), restored - 1) != 0)
        std::abort();
    return 0;
}
