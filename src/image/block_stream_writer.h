// The instruction writers both compression levels share: the length prefix, literal
// runs and the three match kinds, with fast paths that may write a little past the
// instruction they store. Internal to the encoders.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "image/block_codec.h"
#include "base/byte_access.h"

namespace platix::stream {

using bytes::Load64;
using bytes::Store16;

constexpr std::int64_t kMaxPayloadBlock = 0x7FFFFFFF;  // the prefix holds 31 bits
constexpr std::uint32_t kMaxDistance = 0xBFFF;         // 49,151
constexpr std::uint32_t kNearMaxDistance = 2048;
constexpr std::uint32_t kMiddleMaxDistance = 16384;
// Largest prefix: two words.
constexpr std::int64_t kMaxPrefix = 4;

// An extension value y >= 1: a 0x00 byte per 255 above 255, then the rest.
inline std::uint8_t* PutExtension(std::uint8_t* op, std::uint32_t y) {
    if (y > 255) {
        const std::uint32_t zeros = (y - 1) / 255;
        std::memset(op, 0, zeros);
        op += zeros;
        y -= zeros * 255;
    }
    *op++ = static_cast<std::uint8_t>(y);
    return op;
}

// The instruction that announces `count` literals (count >= 1). Up to three of them
// ride in the tail bits of the match two bytes back.
inline std::uint8_t* PutLiteralHeader(std::uint8_t* op, std::uint32_t count) {
    if (count <= 3) {
        op[-2] = static_cast<std::uint8_t>(op[-2] | count);
    } else if (count <= 18) {
        *op++ = static_cast<std::uint8_t>(count - 3);
    } else {
        *op++ = 0;
        op = PutExtension(op, count - 18);
    }
    return op;
}

inline std::uint8_t* PutMatch(std::uint8_t* op, std::uint32_t length, std::uint32_t distance) {
    if (length <= 8 && distance <= kNearMaxDistance) {
        const std::uint32_t off = distance - 1;
        *op++ = static_cast<std::uint8_t>(((length - 1) << 5) | ((off & 7) << 2));
        *op++ = static_cast<std::uint8_t>(off >> 3);
        return op;
    }
    if (distance <= kMiddleMaxDistance) {
        if (length <= 33) {
            *op++ = static_cast<std::uint8_t>(0x20 | (length - 2));
        } else {
            *op++ = 0x20;
            op = PutExtension(op, length - 33);
        }
        Store16(op, static_cast<std::uint16_t>((distance - 1) << 2));
        return op + 2;
    }
    const std::uint32_t o = distance - kMiddleMaxDistance;
    const std::uint32_t high = (o & 0x4000) >> 11;
    if (length <= 9) {
        *op++ = static_cast<std::uint8_t>(0x10 | high | (length - 2));
    } else {
        *op++ = static_cast<std::uint8_t>(0x10 | high);
        op = PutExtension(op, length - 9);
    }
    Store16(op, static_cast<std::uint16_t>((o << 2) & 0xFFFF));
    return op + 2;
}

// Number of equal bytes at `a` and `b`, starting at offset `from` and stopping at `limit`.
inline std::uint32_t ExtendMatch(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t from,
                                 std::uint32_t limit) {
    std::uint32_t i = from;
    while (limit - i >= 8) {
        const std::uint64_t diff = Load64(a + i) ^ Load64(b + i);
        if (diff != 0) return i + static_cast<std::uint32_t>(std::countr_zero(diff) >> 3);
        i += 8;
    }
    while (i < limit && a[i] == b[i]) ++i;
    return i;
}

// All-ones when `value` has its top bit set, else zero.
inline std::uint32_t SignMask(std::uint32_t value) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value) >> 31);
}

// Room the fast paths may write past the current instruction's end.
constexpr std::ptrdiff_t kOutputMargin = 64;

// Literals between two matches, with a match already written before them. Runs of up
// to 18 bytes take no jumps on their length; the source is read no further than 7
// bytes past `src + count`, which the caller keeps inside the block.
inline std::uint8_t* PutShortLiterals(std::uint8_t* op, const std::uint8_t* src, std::uint32_t count) {
    const std::uint32_t small = count <= 3 ? ~0u : 0u;
    op[-2] = static_cast<std::uint8_t>(op[-2] | (count & small));
    *op = static_cast<std::uint8_t>(count - 3);
    op += small != 0 ? 0 : 1;
    bytes::Copy8(op, src);
    if (count > 8) {
        bytes::Copy8(op + 8, src + 8);
        bytes::Copy8(op + count - 8, src + count - 8);
    }
    return op + count;
}

// A match of 3 to 8 bytes as one 4-byte store: near (2 bytes), middle or far (3 bytes).
inline std::uint8_t* PutShortMatch(std::uint8_t* op, std::uint32_t length, std::uint32_t distance) {
    const std::uint32_t off = distance - 1;
    const std::uint32_t o = distance - kMiddleMaxDistance;
    const std::uint32_t nearCode = ((length - 1) << 5) | ((off & 7) << 2) | ((off >> 3) << 8);
    const std::uint32_t middleCode = (0x20 | (length - 2)) | (off << 10);
    const std::uint32_t farCode = (0x10 | ((o & 0x4000) >> 11) | (length - 2)) | (((o << 2) & 0xFFFF) << 8);
    const std::uint32_t isNear = SignMask(off - kNearMaxDistance);
    const std::uint32_t isMiddle = SignMask(off - kMiddleMaxDistance);
    std::uint32_t code = farCode ^ ((farCode ^ middleCode) & isMiddle);
    code ^= (code ^ nearCode) & isNear;
    bytes::Store32(op, code);
    return op + (isNear != 0 ? 2 : 3);
}


// The length prefix: one word, or two when the block is 32 KiB or longer.
inline std::uint8_t* PutPrefix(std::uint8_t* op, std::int64_t length) {
    if (length < 32768) {
        Store16(op, static_cast<std::uint16_t>(length));
        return op + 2;
    }
    Store16(op, static_cast<std::uint16_t>((length & 0x7FFF) | 0x8000));
    Store16(op + 2, static_cast<std::uint16_t>(length >> 15));
    return op + 4;
}

// `count` literals (count >= 1) with their header, through the short path when the
// output has room; the source must stay readable 7 bytes past `src + count`.
inline std::uint8_t* PutLiterals(std::uint8_t* op, const std::uint8_t* src, std::uint32_t count,
                                 const std::uint8_t* outEnd) {
    if (count <= 18 && outEnd - op >= kOutputMargin) return PutShortLiterals(op, src, count);
    op = PutLiteralHeader(op, count);
    std::memcpy(op, src, count);
    return op + count;
}

// A whole payload: the prefix, then leading literals for blocks of up to 13 bytes or
// else the matching pass `core` (in, length, out, outEnd) -> {stream bytes, pending}
// followed by the pending input bytes as literals.
template <typename Core>
std::int64_t WritePayload(const std::uint8_t* source, std::int64_t length, std::uint8_t* output, Core core) {
    if (length < 0 || length > kMaxPayloadBlock) return 0;
    std::uint8_t* op = PutPrefix(output, length);
    if (length == 0) return 2;
    if (length <= 13) {
        *op++ = static_cast<std::uint8_t>(length + 17);
        std::memcpy(op, source, static_cast<std::size_t>(length));
        return (op - output) + length;
    }
    const auto [written, pending] = core(source, static_cast<std::uint32_t>(length), op,
                                         output + CompressBound(length));
    op += written;
    if (pending > 0) {
        const auto count = static_cast<std::uint32_t>(pending);
        op = PutLiteralHeader(op, count);
        std::memcpy(op, source + (length - count), count);
        op += count;
    }
    return op - output;
}

}  // namespace platix::stream
