// The digest of a compressed image's data, kept in the header's unused area, and
// the per-chunk digests a verify after write compares a read-back with.
//
// The area at kDigestAt (48 bytes, the rest of the header stays zero):
//   +0   8  tag "pxdigest"
//   +8   4  version, 1
//   +12  4  algorithm, 1 = XXH3-128
//   +16 16  XXH3-128 of the image's uncompressed bytes in order, canonical (big-endian)
//   +32  8  number of block records, signed 64-bit
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/device_io.h"

namespace platix {

inline constexpr std::int64_t kDigestAt = 1536;
inline constexpr std::int64_t kDigestAreaSize = 48;
inline constexpr std::uint32_t kDigestVersion = 1;
inline constexpr std::uint32_t kDigestXxh3_128 = 1;

struct ImageDigest {
    std::uint8_t Hash[16] = {};  // canonical form, as xxhsum -H2 prints it
    std::int64_t Records = 0;
    bool operator==(const ImageDigest&) const = default;
};

// XXH3-128 over blocks added in order, counting them. Its state is allocated once.
class ImageDigester {
public:
    ImageDigester();
    ~ImageDigester();
    ImageDigester(const ImageDigester&) = delete;
    ImageDigester& operator=(const ImageDigester&) = delete;

    void Reset();
    void Add(const std::uint8_t* data, std::int64_t length);
    // A block of `length` zero bytes (free space not read), counted as one record.
    void AddZeros(std::int64_t length);
    ImageDigest Result() const;

private:
    void* state_;
    std::int64_t records_ = 0;
};

// The digest area as bytes (kDigestAreaSize), and back; false when `area` holds
// none this program knows.
void EncodeDigestArea(const ImageDigest& digest, std::uint8_t* area);
bool DecodeDigestArea(const std::uint8_t* area, ImageDigest& digest);
// Writes the digest area; returns the system error code (0 = success). Leaves
// the handle's position after the area.
std::uint32_t WriteImageDigest(Handle handle, const ImageDigest& digest);
// Reads the digest area; false when the image carries none (or one of a version
// this program does not know), or it cannot be read.
bool ReadImageDigest(Handle handle, ImageDigest& digest);
// The hash in hex, 32 digits.
std::string DigestHex(const ImageDigest& digest);

// XXH3-64 of a target's bytes per chunk of kVerifyChunk bytes at its offsets, fed
// in order with blocks of any length.
inline constexpr std::int64_t kVerifyChunk = 33554432;
class ChunkDigests {
public:
    ChunkDigests();
    ~ChunkDigests();
    ChunkDigests(const ChunkDigests&) = delete;
    ChunkDigests& operator=(const ChunkDigests&) = delete;

    // Before the first block; `totalBytes` sizes the list once.
    void Reset(std::int64_t totalBytes);
    void Add(const std::uint8_t* data, std::int64_t length);
    // `length` zero bytes, hashed as Add would hash them.
    void AddZeros(std::int64_t length);
    // Passes over `length` bytes that are not compared (free space a job left as
    // it was); a chunk's digest covers only the bytes added to it.
    void Skip(std::int64_t length);
    // Closes the last, partial chunk.
    void Close();
    const std::vector<std::uint64_t>& Digests() const { return digests_; }

private:
    // Ends the chunk when it is full.
    void Advance(std::int64_t n);

    void* state_;
    std::int64_t inChunk_ = 0;
    std::vector<std::uint64_t> digests_;
};

}  // namespace platix
