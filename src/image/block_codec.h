// The block codec: one block of disk data to a length-prefixed LZO1X-type
// payload and back. Pure functions; the only work memory is the compressor's
// table (16,384 entries at the exact level, 8,192 at the fast one), on the stack of
// the call. Two compression levels write the same instruction kinds, so
// DecompressBlock reads the payloads of both.
#pragma once

#include <cstdint>

namespace platix {

// Largest payload CompressBlock can produce for a block of `length` bytes.
constexpr std::int64_t CompressBound(std::int64_t length) { return length + length / 16 + 68; }

struct CompressCoreResult {
    std::int64_t written;   // stream bytes written
    std::int64_t pending;   // trailing input bytes not yet encoded
};

// Exact: every position is examined; the payload of a block is always the same
// bytes. Fast: positions are examined more sparsely the longer no match turns up,
// which passes through incompressible data at close to copying speed for a slightly
// larger payload.
enum class CompressionLevel { Exact, Fast };

// Writes the payload of `length` source bytes to `output` (room for
// CompressBound(length)); returns the payload length, prefix included.
std::int64_t CompressBlock(const std::uint8_t* source, std::int64_t length, std::uint8_t* output);
// The same at the fast level: same bound, same prefix, same result for blocks of up
// to 13 bytes; a different, equally valid stream for longer ones.
std::int64_t CompressBlockFast(const std::uint8_t* source, std::int64_t length, std::uint8_t* output);
// The payload at the level asked for.
inline std::int64_t CompressBlock(CompressionLevel level, const std::uint8_t* source, std::int64_t length,
                                  std::uint8_t* output) {
    return level == CompressionLevel::Fast ? CompressBlockFast(source, length, output)
                                           : CompressBlock(source, length, output);
}
// The matching pass for blocks of 14 bytes or more.
CompressCoreResult CompressCore(const std::uint8_t* source, std::int64_t length, std::uint8_t* output);
// Restores a block; returns its length, or 0 when the payload is malformed, does not
// fit in `capacity` or stands for an empty block.
// The block length a payload's prefix announces, without decoding it; 0 when the
// prefix is missing or announces an empty block.
std::int64_t PayloadBlockLength(const std::uint8_t* payload, std::int64_t payloadLength);
std::int64_t DecompressBlock(const std::uint8_t* payload, std::int64_t payloadLength, std::uint8_t* output,
                             std::int64_t capacity);

}  // namespace platix
