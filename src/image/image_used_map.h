// What a used-blocks image keeps of the source's free space: a note in the header
// and, after the last record, the map of the bytes that were used.
//
// The note in the header (40 bytes at kUsedNoteAt; all zero in an image that
// copied every sector):
//   +0   8  tag "pxusedbl"
//   +8   4  version, 1
//   +12  4  flags, 0
//   +16  8  bytes imaged: read from the source (the rest are free-space zero runs)
//   +24  8  file offset of the used-map section (0: none)
//   +32  8  its length in bytes
//
// The used-map section, right after the last record:
//   +0   8  tag "pxusedmp"
//   +8   4  version, 1
//   +12  4  flags, 0
//   +16  8  number of ranges, n
//   +24  16 per range: start and length, signed 64-bit, sorted, disjoint
//   +24+16n 8  XXH3-64 of the section's bytes before it
// A section whose hash, tag, version or ranges do not hold is ignored as damaged.
#pragma once

#include <cstdint>
#include <vector>

#include "base/byte_ranges.h"
#include "device/device_io.h"

namespace platix {

inline constexpr std::int64_t kUsedNoteAt = 1584;
inline constexpr std::int64_t kUsedNoteSize = 40;
// Where the header names the record index another part of the program may write.
inline constexpr std::int64_t kRecordIndexOffsetAt = 1576;

struct UsedBlocksNote {
    std::int64_t BytesImaged = 0;
    std::int64_t MapOffset = 0;  // 0: no map
    std::int64_t MapLength = 0;
};

// The note as bytes (kUsedNoteSize), and back; false when `area` holds none.
void EncodeUsedBlocksNote(const UsedBlocksNote& note, std::uint8_t* area);
bool DecodeUsedBlocksNote(const std::uint8_t* area, UsedBlocksNote& note);
// Writes the note; returns the system error code (0 = success).
std::uint32_t WriteUsedBlocksNote(Handle handle, const UsedBlocksNote& note);
// False when the image carries no note (it copied every sector) or it cannot be read.
bool ReadUsedBlocksNote(Handle handle, UsedBlocksNote& note);

// The section's bytes for `used`.
std::vector<std::uint8_t> EncodeUsedMapSection(const ByteRanges& used);
// False when the bytes are no intact section of ranges inside [0, imageBytes).
bool DecodeUsedMapSection(const std::uint8_t* data, std::int64_t length, std::int64_t imageBytes, ByteRanges& used);

enum class UsedMapRead {
    None,     // the image copied every sector
    Valid,    // `used` holds the map
    Damaged,  // the note names a section that cannot be read or does not hold
};
// Reads the note and the section it names from an image of `imageBytes` bytes.
UsedMapRead ReadImageUsedMap(Handle handle, std::int64_t imageBytes, ByteRanges& used);

}  // namespace platix
