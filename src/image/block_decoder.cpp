// The restoring half of the block codec. The payload comes from a file and is not
// trusted: every instruction is checked against the bytes left in the payload and the
// room left below the announced block length before anything is read or written.
#include <cstring>

#include "image/block_codec.h"
#include "base/byte_access.h"

namespace platix {
namespace {

using bytes::Copy16;
using bytes::Copy8;
using bytes::Load16;

// Room that lets a copy move whole 16-byte blocks past its own end.
constexpr std::size_t kSlack = 16;

// Reads an extension: zero bytes worth 255 each, ended by a non-zero byte. False when
// the payload ends first or the value already exceeds `ceiling`.
inline bool ReadExtension(const std::uint8_t*& ip, const std::uint8_t* ipEnd, std::size_t ceiling,
                          std::size_t& value) {
    std::size_t x = 0;
    while (ip != ipEnd) {
        const std::uint8_t b = *ip++;
        if (b != 0) {
            value = x + b;
            return true;
        }
        x += 255;
        if (x > ceiling) return false;
    }
    return false;
}

// Copies `length` bytes from `distance` back, with the result of a byte-by-byte copy in
// increasing order. The caller has checked both the distance and the room; `slack`
// tells whether at least kSlack bytes lie between the match end and the block end.
inline void CopyMatch(std::uint8_t* op, std::size_t distance, std::size_t length, bool slack) {
    const std::uint8_t* src = op - distance;
    std::uint8_t* const end = op + length;
    if (!slack) {
        // Close to the block end: nothing may be written past `end`.
        if (distance >= length) {
            std::memcpy(op, src, length);
        } else if (distance == 1) {
            std::memset(op, *src, length);
        } else {
            if (distance >= 8) {
                for (; end - op >= 8; op += 8, src += 8) Copy8(op, src);
            }
            while (op != end) *op++ = *src++;
        }
        return;
    }
    if (distance >= 16) {
        do {
            Copy16(op, src);
            op += 16;
            src += 16;
        } while (op < end);
        return;
    }
    if (distance >= 8) {
        do {
            Copy8(op, src);
            op += 8;
            src += 8;
        } while (op < end);
        return;
    }
    if (distance == 1) {
        std::memset(op, *src, length);
        return;
    }
    // Distances 2 to 7: lay down the first eight bytes one period at a time, then step
    // the source back so the remaining copy runs at a distance of eight or more that is
    // a multiple of the period.
    static constexpr std::uint8_t kForward[8] = {0, 1, 2, 1, 0, 4, 4, 4};
    static constexpr std::int8_t kBack[8] = {0, 0, 0, -1, -4, 1, 2, 3};
    op[0] = src[0];
    op[1] = src[1];
    op[2] = src[2];
    op[3] = src[3];
    src += kForward[distance];
    std::memcpy(op + 4, src, 4);
    src -= kBack[distance];
    op += 8;
    while (op < end) {
        Copy8(op, src);
        op += 8;
        src += 8;
    }
}

}  // namespace

std::int64_t PayloadBlockLength(const std::uint8_t* payload, std::int64_t payloadLength) {
    if (payload == nullptr || payloadLength < 2) return 0;
    const std::uint32_t first = Load16(payload);
    if ((first & 0x8000) == 0) return first;
    if (payloadLength < 4) return 0;
    return static_cast<std::int64_t>((first & 0x7FFF) | (static_cast<std::uint64_t>(Load16(payload + 2)) << 15));
}

std::int64_t DecompressBlock(const std::uint8_t* payload, std::int64_t payloadLength, std::uint8_t* output,
                             std::int64_t capacity) {
    if (payload == nullptr || output == nullptr || payloadLength < 2) return 0;
    const std::uint8_t* ip = payload;
    const std::uint8_t* const ipEnd = payload + payloadLength;

    const std::uint32_t first = Load16(ip);
    ip += 2;
    if (first == 0) return 0;
    std::uint64_t blockLength = first;
    if (first & 0x8000) {
        if (payloadLength < 4) return 0;
        blockLength = (first & 0x7FFF) | (static_cast<std::uint64_t>(Load16(ip)) << 15);
        ip += 2;
    }
    if (blockLength == 0 || capacity < 0 || blockLength > static_cast<std::uint64_t>(capacity)) return 0;

    std::uint8_t* op = output;
    std::uint8_t* const opEnd = output + blockLength;
    std::size_t t;
    std::size_t length;
    std::size_t distance;

    if (ip == ipEnd) return 0;
    if (*ip >= 18) {
        t = static_cast<std::size_t>(*ip++) - 17;
        goto literals;
    }

start:
    if (ip == ipEnd) goto finish;
    t = *ip++;
    if (t >= 16) goto match;
    if (t == 0) {
        std::size_t x;
        if (!ReadExtension(ip, ipEnd, static_cast<std::size_t>(opEnd - op), x)) return 0;
        t = 18 + x;
    } else {
        t += 3;
    }

literals:
    if (t > static_cast<std::size_t>(ipEnd - ip) || t > static_cast<std::size_t>(opEnd - op)) return 0;
    if (t <= 16 && ipEnd - ip >= 16 && opEnd - op >= 16) {
        Copy16(op, ip);
    } else {
        std::memcpy(op, ip, t);
    }
    op += t;
    ip += t;

    // After literals only a match may follow.
    if (ip == ipEnd) goto finish;
    t = *ip++;
    if (t < 16) return 0;

match: {
    std::size_t tail;
    if (t >= 64) {
        if (ip == ipEnd) return 0;
        length = (t >> 5) + 1;
        distance = ((t >> 2) & 7) + (static_cast<std::size_t>(*ip++) << 3) + 1;
        tail = t & 3;
    } else {
        std::size_t n;
        const bool middle = t >= 32;
        n = middle ? (t & 31) : (t & 7);
        if (n == 0) {
            std::size_t x;
            if (!ReadExtension(ip, ipEnd, static_cast<std::size_t>(opEnd - op), x)) return 0;
            n = (middle ? 31 : 7) + x;
        }
        if (ipEnd - ip < 2) return 0;
        const std::size_t word = Load16(ip);
        ip += 2;
        length = n + 2;
        distance = middle ? (word >> 2) + 1 : 16384 + ((t & 8) << 11) + (word >> 2);
        tail = word & 3;
    }

    const std::size_t room = static_cast<std::size_t>(opEnd - op);
    if (distance > static_cast<std::size_t>(op - output) || length > room) return 0;
    CopyMatch(op, distance, length, room - length >= kSlack);
    op += length;

    if (tail == 0) goto start;
    if (tail > static_cast<std::size_t>(ipEnd - ip) || tail > static_cast<std::size_t>(opEnd - op)) return 0;
    if (ipEnd - ip >= 4 && opEnd - op >= 4) {
        std::memcpy(op, ip, 4);
    } else {
        for (std::size_t i = 0; i < tail; ++i) op[i] = ip[i];
    }
    op += tail;
    ip += tail;
    if (ip == ipEnd) goto finish;
    t = *ip++;
    if (t < 16) return 0;
    goto match;
}

finish:
    return op == opEnd ? static_cast<std::int64_t>(blockLength) : 0;
}

}  // namespace platix
