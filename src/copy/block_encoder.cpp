// The compressing half of the block codec: the length prefix, the one-pass matching
// pass and the literal runs around it.
#include <bit>
#include <cstring>

#include "copy/block_codec.h"
#include "copy/byte_access.h"

namespace platix {
namespace {

using bytes::Load32;
using bytes::Load64;
using bytes::Store16;

constexpr std::int64_t kMaxPayloadBlock = 0x7FFFFFFF;  // the prefix holds 31 bits
constexpr std::uint32_t kTableEntries = 16384;
constexpr std::uint32_t kMaxDistance = 0xBFFF;         // 49,151
constexpr std::uint32_t kNearMaxDistance = 2048;
constexpr std::uint32_t kMiddleMaxDistance = 16384;
// Entries hold position + kBias, so an untouched (zero) entry always lies farther
// back than kMaxDistance and needs no separate emptiness test.
constexpr std::uint32_t kBias = kMaxDistance + 1;
// Largest prefix: two words.
constexpr std::int64_t kMaxPrefix = 4;

inline std::uint32_t HashIndex(std::uint32_t fourBytes) {
    const std::uint32_t dv = ((fourBytes >> 24) << 16) ^ (((fourBytes >> 16) & 0xFF) << 10) ^
                             (((fourBytes >> 8) & 0xFF) << 5) ^ (fourBytes & 0xFF);
    return ((dv * 33u) >> 5) & (kTableEntries - 1);
}

inline std::uint32_t SecondIndex(std::uint32_t index) { return (index & 0x7FF) ^ 0x201F; }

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

// Copies `count` literals from `src`. Short runs move as one 8- or 16-byte block when
// both the source (`srcEnd`) and the output (`opEnd`) have room for it.
inline std::uint8_t* PutLiteralBytes(std::uint8_t* op, const std::uint8_t* src, std::uint32_t count,
                                     const std::uint8_t* srcEnd, const std::uint8_t* opEnd) {
    if (count <= 16 && srcEnd - src >= 16 && opEnd - op >= 16) {
        bytes::Copy16(op, src);
    } else {
        std::memcpy(op, src, count);
    }
    return op + count;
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

CompressCoreResult RunCore(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out,
                           const std::uint8_t* outEnd) {
    alignas(64) std::uint32_t table[kTableEntries];
    std::memset(table, 0, sizeof table);

    const std::uint8_t* const inEnd = in + length;
    const std::uint32_t limit = length - 9;
    std::uint32_t ii = 0;
    std::uint32_t p = 4;
    std::uint8_t* op = out;

    while (p < limit) {
        const std::uint32_t here = Load32(in + p);
        const std::uint32_t biased = p + kBias;
        std::uint32_t index = HashIndex(here);
        std::uint32_t distance = biased - table[index];
        if (distance > kMaxDistance) {
            table[index] = biased;
            ++p;
            continue;
        }
        std::uint32_t diff = Load32(in + p - distance) ^ here;
        if (distance > kNearMaxDistance && (diff >> 24) != 0) {
            index = SecondIndex(index);
            distance = biased - table[index];
            if (distance > kMaxDistance) {
                table[index] = biased;
                ++p;
                continue;
            }
            diff = Load32(in + p - distance) ^ here;
            if (distance > kNearMaxDistance && (diff >> 24) != 0) {
                table[index] = biased;
                ++p;
                continue;
            }
        }
        table[index] = biased;
        if ((diff & 0xFFFFFF) != 0) {
            ++p;
            continue;
        }

        // A match of at least three bytes at `distance`.
        const std::uint8_t* const here8 = in + p;
        const std::uint8_t* const there8 = here8 - distance;
        if (p != ii) {
            const std::uint32_t count = p - ii;
            op = PutLiteralHeader(op, count);
            op = PutLiteralBytes(op, in + ii, count, inEnd, outEnd);
        }
        // Bytes 1 and 2 are known equal; the first difference among bytes 3 to 8 ends it.
        std::uint32_t matchLength;
        const std::uint64_t head = Load64(there8 + 1) ^ Load64(here8 + 1);
        if (head != 0) {
            matchLength = static_cast<std::uint32_t>(std::countr_zero(head) >> 3) + 1;
        } else {
            matchLength = ExtendMatch(there8, here8, 9, length - p);
        }
        op = PutMatch(op, matchLength, distance);
        p += matchLength;
        ii = p;
    }
    return {op - out, static_cast<std::int64_t>(length - ii)};
}

}  // namespace

CompressCoreResult CompressCore(const std::uint8_t* source, std::int64_t length, std::uint8_t* output) {
    if (length < 14 || length > kMaxPayloadBlock) return {0, length < 0 ? 0 : length};
    return RunCore(source, static_cast<std::uint32_t>(length), output,
                   output + (CompressBound(length) - kMaxPrefix));
}

std::int64_t CompressBlock(const std::uint8_t* source, std::int64_t length, std::uint8_t* output) {
    if (length < 0 || length > kMaxPayloadBlock) return 0;
    std::uint8_t* op = output;
    if (length < 32768) {
        Store16(op, static_cast<std::uint16_t>(length));
        op += 2;
    } else {
        Store16(op, static_cast<std::uint16_t>((length & 0x7FFF) | 0x8000));
        Store16(op + 2, static_cast<std::uint16_t>(length >> 15));
        op += 4;
    }
    if (length == 0) return 2;
    if (length <= 13) {
        *op++ = static_cast<std::uint8_t>(length + 17);
        std::memcpy(op, source, static_cast<std::size_t>(length));
        return (op - output) + length;
    }

    const std::uint8_t* const outEnd = output + CompressBound(length);
    const CompressCoreResult core = RunCore(source, static_cast<std::uint32_t>(length), op, outEnd);
    op += core.written;
    if (core.pending > 0) {
        const auto pending = static_cast<std::uint32_t>(core.pending);
        op = PutLiteralHeader(op, pending);
        std::memcpy(op, source + (length - pending), pending);
        op += pending;
    }
    return op - output;
}

}  // namespace platix
