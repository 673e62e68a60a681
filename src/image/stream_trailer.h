// A compressed image written to a pipe: its header cannot be rewritten once the
// records have gone, so what a file image's header gets at the end of a job (the
// digest, the used-blocks note, the record index's offset) comes after the last
// section instead, in a trailer that ends the stream.
//
// The header of such an image carries a note (16 bytes at kStreamNoteAt):
//   +0   8  tag "pxstream"
//   +8   4  version, 1
//   +12  4  flags, 0
// The stream after the last record: the used-map section (if any), the record
// index with its footer (if any), then the trailer (kStreamTrailerSize bytes):
//   +0   8  tag "pxstrend"
//   +8   4  version, 1
//   +12  4  flags, 0
//   +16  48 the digest area, as a file image's header holds it at 1,536
//   +64  40 the used-blocks note, as a file image's header holds it at 1,584 (zeros: none)
//   +104 8  file offset of the record index (0: none)
//   +112 8  file offset of the trailer itself (the stream's length less the trailer)
//   +120 8  XXH3-64 of the 120 bytes before
// Offsets count from the first byte of the header, so a stream saved into a file is
// a complete image whose sections lie where the trailer says.
#pragma once

#include <cstdint>

#include "image/image_digest.h"
#include "image/image_used_map.h"
#include "device/device_io.h"

namespace platix {

inline constexpr std::int64_t kStreamNoteAt = 1624;
inline constexpr std::int64_t kStreamNoteSize = 16;
inline constexpr std::int64_t kStreamTrailerSize = 128;

struct StreamTrailer {
    bool HasDigest = false;
    ImageDigest Digest;
    bool HasUsedNote = false;
    UsedBlocksNote Used;
    std::int64_t IndexOffset = 0;
    std::int64_t TrailerAt = 0;
};

// Marks a header (kImageHeaderSize bytes) as the start of a streamed image.
void MarkStreamedHeader(std::uint8_t* header);
bool HeaderMarksStreamed(const std::uint8_t* header);
// The same from the note's own kStreamNoteSize bytes.
bool StreamNoteMarksStreamed(const std::uint8_t* note);

void EncodeStreamTrailer(const StreamTrailer& trailer, std::uint8_t* out);
// False when the bytes are no intact trailer.
bool DecodeStreamTrailer(const std::uint8_t* in, StreamTrailer& trailer);

// A streamed image saved into a file: the trailer at the file's end, when the
// header marks the image as streamed and the trailer is intact and lies there.
// Leaves the handle's position anywhere.
bool ReadStreamTrailerOfFile(Handle handle, StreamTrailer& trailer);

}  // namespace platix
