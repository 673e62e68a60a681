/*
 * Builds and checks the two marks of a streamed image: a note in the header and a fixed-size
 * trailer at the very end. The encoder fills the caller's buffer; the decoder tests tag, version
 * and hash before it takes any field. For a saved file the note is read first, so the tail of an
 * image without it is never interpreted.
 */
#include "image/stream_trailer.h"

#include <cstring>

#include <xxhash.h>

#include "base/byte_access.h"
#include "image/copy_buffers.h"

namespace platix {
namespace {

constexpr char kNoteTag[8] = {'p', 'x', 's', 't', 'r', 'e', 'a', 'm'};
constexpr char kTrailerTag[8] = {'p', 'x', 's', 't', 'r', 'e', 'n', 'd'};
constexpr std::uint32_t kVersion = 1;
// 128 - 8 = 120: the hash covers all that precedes it, so it has to be stored last.
constexpr std::int64_t kHashedBytes = kStreamTrailerSize - 8;

std::int64_t LoadSigned(const std::uint8_t* p) { return static_cast<std::int64_t>(bytes::Load64(p)); }
void StoreSigned(std::uint8_t* p, std::int64_t v) { bytes::Store64(p, static_cast<std::uint64_t>(v)); }

}  // namespace

void MarkStreamedHeader(std::uint8_t* header) {
    std::uint8_t* note = header + kStreamNoteAt;
    std::memset(note, 0, kStreamNoteSize);
    std::memcpy(note, kNoteTag, sizeof kNoteTag);
    bytes::Store32(note + 8, kVersion);
}

bool HeaderMarksStreamed(const std::uint8_t* header) { return StreamNoteMarksStreamed(header + kStreamNoteAt); }

bool StreamNoteMarksStreamed(const std::uint8_t* note) {
    return std::memcmp(note, kNoteTag, sizeof kNoteTag) == 0 && bytes::Load32(note + 8) == kVersion;
}

void EncodeStreamTrailer(const StreamTrailer& trailer, std::uint8_t* out) {
    // Parts the trailer does not have stay zero, and the hash covers those zeros too.
    std::memset(out, 0, kStreamTrailerSize);
    std::memcpy(out, kTrailerTag, sizeof kTrailerTag);
    bytes::Store32(out + 8, kVersion);
    if (trailer.HasDigest) EncodeDigestArea(trailer.Digest, out + 16);
    if (trailer.HasUsedNote) EncodeUsedBlocksNote(trailer.Used, out + 64);
    StoreSigned(out + 104, trailer.IndexOffset);
    StoreSigned(out + 112, trailer.TrailerAt);
    bytes::Store64(out + kHashedBytes, XXH3_64bits(out, kHashedBytes));
}

bool DecodeStreamTrailer(const std::uint8_t* in, StreamTrailer& trailer) {
    if (std::memcmp(in, kTrailerTag, sizeof kTrailerTag) != 0 || bytes::Load32(in + 8) != kVersion ||
        bytes::Load64(in + kHashedBytes) != XXH3_64bits(in, kHashedBytes))
        return false;
    // Reached only with intact bytes: a failure above leaves the caller's trailer as it was, but
    // the range check at the end can fail after it has been filled.
    trailer = StreamTrailer{};
    trailer.HasDigest = DecodeDigestArea(in + 16, trailer.Digest);
    trailer.HasUsedNote = DecodeUsedBlocksNote(in + 64, trailer.Used);
    trailer.IndexOffset = LoadSigned(in + 104);
    trailer.TrailerAt = LoadSigned(in + 112);
    return trailer.TrailerAt >= kImageHeaderSize;
}

bool ReadStreamTrailerOfFile(Handle handle, StreamTrailer& trailer) {
    std::uint8_t note[kStreamNoteSize] = {};
    std::int64_t size = 0;
    if (SeekTo(handle, kStreamNoteAt) != kStreamNoteAt || ReadDevice(handle, note, kStreamNoteSize) != kStreamNoteSize)
        return false;
    // The size check also keeps `at` below from falling inside the header or before the file.
    if (!StreamNoteMarksStreamed(note) || !GetDeviceFileSize(handle, size) || size < kImageHeaderSize + kStreamTrailerSize)
        return false;
    std::uint8_t bytes[kStreamTrailerSize];
    const std::int64_t at = size - kStreamTrailerSize;
    if (SeekTo(handle, at) != at || ReadDevice(handle, bytes, kStreamTrailerSize) != kStreamTrailerSize) return false;
    // In a file of 1,000,000 bytes the trailer must name 999,872; if bytes were lost before it,
    // its hash still matches but this offset does not.
    return DecodeStreamTrailer(bytes, trailer) && trailer.TrailerAt == at;
}

}  // namespace platix
