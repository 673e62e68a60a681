// The fast compression level: one probe per examined position, and a step that grows
// with the number of bytes since the last match, so stretches without repeats are
// crossed in ever longer strides. It writes the same instruction kinds as the exact
// level, always with matches of four bytes or more.
#include <algorithm>
#include <bit>
#include <cstring>

#include "image/block_codec.h"
#include "image/block_stream_writer.h"
#include "base/byte_access.h"

namespace platix {
namespace {

using bytes::Load32;
using namespace stream;

// 8,192 entries (32 KiB) stay in the first-level cache; a larger table finds hardly
// more matches here.
constexpr unsigned kTableBits = 13;
constexpr std::uint32_t kTableEntries = 1u << kTableBits;
// Entries hold position + kBias: an untouched (zero) entry lies farther back than
// kMaxDistance from every position.
constexpr std::uint32_t kBias = kMaxDistance + 1;
// The step after a miss is 1 + (bytes since the last match) >> kSkipShift, at most
// kMaxStep, so a compressible stretch after a long incompressible one is not jumped.
constexpr unsigned kSkipShift = 4;
constexpr std::uint32_t kMaxStep = 256;

inline std::uint32_t HashIndex(std::uint32_t fourBytes) { return (fourBytes * 2654435761u) >> (32 - kTableBits); }

CompressCoreResult RunFastCore(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out,
                               const std::uint8_t* outEnd) {
    alignas(64) std::uint32_t table[kTableEntries];
    std::memset(table, 0, sizeof table);

    // As at the exact level: no match starts at or after `limit`, and the first four
    // bytes are literals, so the first run never needs the tail bits of a match.
    const std::uint32_t limit = length - 9;
    std::uint32_t ii = 0;
    std::uint32_t p = 4;
    std::uint8_t* op = out;
    while (p < limit) {
        const std::uint32_t here = Load32(in + p);
        const std::uint32_t index = HashIndex(here);
        const std::uint32_t distance = p + kBias - table[index];
        table[index] = p + kBias;
        // One jump per probe: an entry out of reach compares the position with itself
        // and is then refused by the mask.
        const std::uint32_t reach = SignMask(distance - kBias);
        if (((Load32(in + p - (distance & reach)) ^ here) | ~reach) != 0) {
            p += 1 + std::min((p - ii) >> kSkipShift, kMaxStep);
            continue;
        }

        // Four equal bytes. A skipping probe may land inside a repeat, so the match
        // is first extended back over the pending literals (never into the first four).
        std::uint32_t start = p;
        const std::uint32_t floor = std::max(ii, 4u);
        while (start > floor && start > distance && in[start - 1] == in[start - 1 - distance]) --start;
        const std::uint32_t end = p + ExtendMatch(in + p - distance, in + p, 4, length - p);

        if (start > ii) op = PutLiterals(op, in + ii, start - ii, outEnd);
        const std::uint32_t matchLength = end - start;
        op = matchLength <= 8 && outEnd - op >= kOutputMargin ? PutShortMatch(op, matchLength, distance)
                                                               : PutMatch(op, matchLength, distance);
        ii = p = end;
    }
    return {op - out, length - ii};
}

}  // namespace

std::int64_t CompressBlockFast(const std::uint8_t* source, std::int64_t length, std::uint8_t* output) {
    return WritePayload(source, length, output, RunFastCore);
}

}  // namespace platix
