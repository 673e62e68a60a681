// The block codec: one block of disk data to a length-prefixed LZO1X-type
// payload and back. Pure functions; the only work memory is the compressor's
// 16,384-entry table.
#pragma once

#include <cstdint>

namespace platix {

// Largest payload CompressBlock can produce for a block of `length` bytes.
constexpr std::int64_t CompressBound(std::int64_t length) { return length + length / 16 + 68; }

struct CompressCoreResult {
    std::int64_t written;   // stream bytes written
    std::int64_t pending;   // trailing input bytes not yet encoded
};

// Writes the payload of `length` source bytes to `output` (room for
// CompressBound(length)); returns the payload length, prefix included.
std::int64_t CompressBlock(const std::uint8_t* source, std::int64_t length, std::uint8_t* output);
// The matching pass for blocks of 14 bytes or more.
CompressCoreResult CompressCore(const std::uint8_t* source, std::int64_t length, std::uint8_t* output);
// Restores a block; returns its length, or 0 when the payload is malformed, does not
// fit in `capacity` or stands for an empty block.
std::int64_t DecompressBlock(const std::uint8_t* payload, std::int64_t payloadLength, std::uint8_t* output,
                             std::int64_t capacity);

}  // namespace platix
