// Any byte string as a block, also stretched by repetition so long matches and far
// distances occur: the payload must equal the reference encoder's, stay within
// CompressBound, restore the block exactly, and refuse its own truncation.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "image/block_codec.h"
#include "support/reference_codec.h"

namespace {

void RoundTrip(const std::vector<std::uint8_t>& block) {
    const auto length = static_cast<std::int64_t>(block.size());
    const std::int64_t bound = platix::CompressBound(length);
    std::unique_ptr<std::uint8_t[]> source(new std::uint8_t[block.size() + 1]);
    if (!block.empty()) std::memcpy(source.get(), block.data(), block.size());
    std::unique_ptr<std::uint8_t[]> payload(new std::uint8_t[bound]);
    const std::int64_t n = platix::CompressBlock(source.get(), length, payload.get());
    if (n < 2 || n > bound) std::abort();
    if (platix::testing::RefCompress(block) != std::vector<std::uint8_t>(payload.get(), payload.get() + n))
        std::abort();

    std::unique_ptr<std::uint8_t[]> restored(new std::uint8_t[block.size() + 1]);
    const std::int64_t got = platix::DecompressBlock(payload.get(), n, restored.get(), length);
    if (got != length) std::abort();
    if (length > 0 && std::memcmp(restored.get(), block.data(), block.size()) != 0) std::abort();
    if (length > 0 && platix::DecompressBlock(payload.get(), n - 1, restored.get(), length) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> block(data, data + size);
    RoundTrip(block);
    if (size == 0) return 0;
    // The first byte picks a stretched form: the rest repeated until it spans a
    // distance class, with every repetition slightly changed.
    static const std::size_t kSpans[] = {2048, 2049, 16384, 16385, 49151, 49152, 49153, 65536};
    const std::size_t span = kSpans[data[0] % 8];
    if (size < 2) return 0;
    std::vector<std::uint8_t> stretched;
    std::uint8_t twist = 0;
    while (stretched.size() < span) {
        stretched.insert(stretched.end(), data + 1, data + size);
        stretched.back() ^= twist++;
    }
    RoundTrip(stretched);
    return 0;
}
