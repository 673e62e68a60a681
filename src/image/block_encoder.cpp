// The compressing half of the block codec: the length prefix, the one-pass matching
// pass and the literal runs around it.
#include <bit>
#include <cstring>

#include "image/block_codec.h"
#include "base/byte_access.h"
#include "image/block_stream_writer.h"

namespace platix {
namespace {

using bytes::Load32;
using bytes::Load64;
using namespace stream;

constexpr std::uint32_t kTableEntries = 16384;
// Entries hold position + kBias, so an untouched (zero) entry always lies farther
// back than kMaxDistance and needs no separate emptiness test. Every distance worked
// out this way stays below 2^31 + kBias (blocks are shorter than 2^31 bytes), so the
// sign of distance - kBias alone tells whether an entry is within reach.
constexpr std::uint32_t kBias = kMaxDistance + 1;

// index = ((dv * 33) >> 5) AND 0x3FFF with dv = b3 << 16 ^ b2 << 10 ^ b1 << 5 ^ b0, written
// as dv + (dv >> 5) and with each byte shifted into place straight from the loaded word.
inline std::uint32_t HashIndex(std::uint32_t fourBytes) {
    const std::uint32_t dv = (fourBytes & 0xFF) ^ ((fourBytes >> 3) & 0x1FE0) ^ ((fourBytes >> 6) & 0x3FC00) ^
                             ((fourBytes >> 8) & 0xFF0000);
    return (dv + (dv >> 5)) & (kTableEntries - 1);
}

inline std::uint32_t SecondIndex(std::uint32_t index) { return (index & 0x7FF) ^ 0x201F; }

// The work table. An entry holds position + kBias in its low half and the four bytes
// found at that position in its high half, so a probe needs no second trip to the
// source. A zero entry lies more than kMaxDistance back from every position.
using Table = std::uint64_t[kTableEntries];

// Examines positions from `p` on until one matches (true, with `p`, `distance` and
// `headOut` set) or `limit` is reached (false). Every examined position enters the
// table. `headOut` compares bytes 1 to 8 of the match; it is worked out before the
// decision so the match length is ready as soon as a mispredicted exit is resolved.
inline bool FindMatch(const std::uint8_t* in, Table& table, std::uint32_t& p, std::uint32_t limit,
                      std::uint32_t& distance, std::uint64_t& headOut) {
    for (std::uint32_t q = p; q < limit; ++q) {
        // Both probes are worked out without jumps, as masks: with few repeats their
        // outcomes are close to random, and mispredicted jumps would cost more than
        // the second probe. An empty entry, or one too far back, has a distance above
        // kMaxDistance, so it neither leads on to the second probe nor matches.
        const std::uint32_t here = Load32(in + q);
        const std::uint32_t biased = q + kBias;
        const std::uint32_t first = HashIndex(here);
        const std::uint32_t second = SecondIndex(first);
        const std::uint64_t e1 = table[first];
        const std::uint64_t e2 = table[second];
        const std::uint32_t d1 = biased - static_cast<std::uint32_t>(e1);
        const std::uint32_t d2 = biased - static_cast<std::uint32_t>(e2);
        const std::uint32_t x1 = static_cast<std::uint32_t>(e1 >> 32) ^ here;
        const std::uint32_t x2 = static_cast<std::uint32_t>(e2 >> 32) ^ here;
        // The second probe counts when the first found an entry beyond the near range,
        // yet within reach, whose fourth byte differs.
        const std::uint32_t useSecond = SignMask(kNearMaxDistance - d1) & SignMask(d1 - kBias) &
                                        SignMask((x1 >> 24) + 0x7FFFFFFF);
        const std::uint32_t index = first ^ ((first ^ second) & useSecond);
        const std::uint32_t d = d1 ^ ((d1 ^ d2) & useSecond);
        const std::uint32_t x = x1 ^ ((x1 ^ x2) & useSecond);
        table[index] = (static_cast<std::uint64_t>(here) << 32) | biased;
        // Near entries need three equal bytes, far ones all four.
        const std::uint32_t valid = SignMask(d - kBias);
        const std::uint32_t mask = 0xFFFFFFu | SignMask(kNearMaxDistance - d);
        const std::uint64_t head = Load64(in + q - (d & valid) + 1) ^ Load64(in + q + 1);
        if (((x & mask) | ~valid) == 0) {
            p = q;
            distance = d;
            headOut = head;
            return true;
        }
    }
    return false;
}

CompressCoreResult RunCore(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out,
                           const std::uint8_t* outEnd) {
    alignas(64) Table table;
    std::memset(table, 0, sizeof table);

    const std::uint32_t limit = length - 9;
    std::uint32_t p = 4;
    std::uint32_t distance = 0;
    std::uint64_t head = 0;
    std::uint8_t* op = out;
    if (!FindMatch(in, table, p, limit, distance, head)) return {0, length};
    // The first run holds at least the four bytes that never enter the table.
    op = PutLiteralHeader(op, p);
    std::memcpy(op, in, p);
    op += p;

    for (;;) {
        // A match of at least three bytes at `distance`. Bytes 1 and 2 are known
        // equal; the first difference among bytes 3 to 8 ends it.
        const std::uint8_t* const here = in + p;
        const std::uint8_t* const there = here - distance;
        const bool roomy = outEnd - op >= kOutputMargin;
        std::uint32_t matchLength;
        if (head != 0) {
            matchLength = static_cast<std::uint32_t>(std::countr_zero(head) >> 3) + 1;
            op = roomy ? PutShortMatch(op, matchLength, distance) : PutMatch(op, matchLength, distance);
        } else {
            matchLength = ExtendMatch(there, here, 9, length - p);
            op = PutMatch(op, matchLength, distance);
        }
        p += matchLength;
        const std::uint32_t ii = p;
        if (!FindMatch(in, table, p, limit, distance, head)) return {op - out, length - ii};

        const std::uint32_t count = p - ii;
        if (count <= 18 && outEnd - op >= kOutputMargin) {
            op = PutShortLiterals(op, in + ii, count);
        } else if (count != 0) {
            op = PutLiteralHeader(op, count);
            std::memcpy(op, in + ii, count);
            op += count;
        }
    }
}

}  // namespace

CompressCoreResult CompressCore(const std::uint8_t* source, std::int64_t length, std::uint8_t* output) {
    if (length < 14 || length > kMaxPayloadBlock) return {0, length < 0 ? 0 : length};
    return RunCore(source, static_cast<std::uint32_t>(length), output,
                   output + (CompressBound(length) - kMaxPrefix));
}

std::int64_t CompressBlock(const std::uint8_t* source, std::int64_t length, std::uint8_t* output) {
    return WritePayload(source, length, output, RunCore);
}

}  // namespace platix
