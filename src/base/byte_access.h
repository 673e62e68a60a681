// Unaligned little-endian loads and stores for the codec's inner loops. memcpy of a
// fixed size compiles to one move instruction on the targets we build for.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace platix::bytes {

static_assert(std::endian::native == std::endian::little, "the codec reads words in host order");

inline std::uint16_t Load16(const std::uint8_t* p) {
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void Store32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, sizeof v); }
inline void Store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

// Copies 8 or 16 bytes; source and destination must not overlap within the copied span.
inline void Copy8(std::uint8_t* d, const std::uint8_t* s) { std::memcpy(d, s, 8); }
inline void Copy16(std::uint8_t* d, const std::uint8_t* s) { std::memcpy(d, s, 16); }

// True when all `length` bytes are zero. The first 16 are checked one by one, the
// rest against the bytes 16 before them, so no buffer of zeros is needed.
inline bool IsAllZero(const std::uint8_t* p, std::size_t length) {
    const std::size_t head = length < 16 ? length : 16;
    for (std::size_t i = 0; i < head; ++i)
        if (p[i] != 0) return false;
    return length <= 16 || std::memcmp(p, p + 16, length - 16) == 0;
}

}  // namespace platix::bytes
