/*
 * Stores and recovers the map of source bytes that were in use when an image was made. A
 * fixed-size note gives the offset and length of a map section, and ReadImageUsedMap follows one
 * to the other: note, bounds check, section read, decoding. Lengths and counts from the file are
 * tested before they size a buffer or steer a loop. File access is a seek followed by a read or
 * write on the caller's handle, so nothing else may move its position in between.
 */
#include "image/image_used_map.h"
#include "image/stream_trailer.h"

#include <cstring>

#include <xxhash.h>
#ifdef PLATIX_XXH3_DISPATCH
#include <xxh_x86dispatch.h>  // XXH3 on the widest vector unit the processor has
#endif

#include "base/byte_access.h"

namespace platix {
namespace {

// The tags have no terminating zero, so they are copied and compared as eight raw bytes.
constexpr char kNoteTag[8] = {'p', 'x', 'u', 's', 'e', 'd', 'b', 'l'};
constexpr char kSectionTag[8] = {'p', 'x', 'u', 's', 'e', 'd', 'm', 'p'};
constexpr std::uint32_t kVersion = 1;
constexpr std::int64_t kSectionHead = 24;
constexpr std::int64_t kRangeSize = 16;
constexpr std::int64_t kHashSize = 8;
// A map larger than this is no map this program writes (a million ranges).
constexpr std::int64_t kMaxSectionBytes = kSectionHead + kRangeSize * 1048576 + kHashSize;

std::int64_t LoadSigned(const std::uint8_t* p) { return static_cast<std::int64_t>(bytes::Load64(p)); }
void StoreSigned(std::uint8_t* p, std::int64_t v) { bytes::Store64(p, static_cast<std::uint64_t>(v)); }

}  // namespace

void EncodeUsedBlocksNote(const UsedBlocksNote& note, std::uint8_t* area) {
    // Clearing the area first leaves the flags at +12 zero, as no store below touches them.
    std::memset(area, 0, kUsedNoteSize);
    std::memcpy(area, kNoteTag, sizeof kNoteTag);
    bytes::Store32(area + 8, kVersion);
    StoreSigned(area + 16, note.BytesImaged);
    StoreSigned(area + 24, note.MapOffset);
    StoreSigned(area + 32, note.MapLength);
}

bool DecodeUsedBlocksNote(const std::uint8_t* area, UsedBlocksNote& note) {
    if (std::memcmp(area, kNoteTag, sizeof kNoteTag) != 0 || bytes::Load32(area + 8) != kVersion) return false;
    note.BytesImaged = LoadSigned(area + 16);
    note.MapOffset = LoadSigned(area + 24);
    note.MapLength = LoadSigned(area + 32);
    return true;
}

std::uint32_t WriteUsedBlocksNote(Handle handle, const UsedBlocksNote& note) {
    std::uint8_t area[kUsedNoteSize];
    EncodeUsedBlocksNote(note, area);
    if (SeekTo(handle, kUsedNoteAt) != kUsedNoteAt) return LastError();
    if (WriteDevice(handle, area, kUsedNoteSize) != kUsedNoteSize) {
        const std::uint32_t code = LastError();
        // A short write may come without an error code, and returning that zero would report
        // success.
        return code != kErrorSuccess ? code : kErrorGenFailure;
    }
    return kErrorSuccess;
}

bool ReadUsedBlocksNote(Handle handle, UsedBlocksNote& note) {
    // The note and, right after it in the same read, the note of a streamed image.
    static_assert(kUsedNoteAt + kUsedNoteSize == kStreamNoteAt);
    std::uint8_t area[kUsedNoteSize + kStreamNoteSize] = {};
    if (SeekTo(handle, kUsedNoteAt) != kUsedNoteAt) return false;
    // Both notes must be read in full, so a file that ends inside this area counts as having no
    // note.
    if (ReadDevice(handle, area, sizeof area) != static_cast<std::int64_t>(sizeof area)) return false;
    if (DecodeUsedBlocksNote(area, note)) return true;
    // A streamed image saved into a file keeps its note in the trailer.
    StreamTrailer trailer;
    // The trailer is looked for only when the stream note marks the image as streamed, which
    // spares other images the extra reads.
    if (!StreamNoteMarksStreamed(area + kUsedNoteSize) || !ReadStreamTrailerOfFile(handle, trailer) ||
        !trailer.HasUsedNote)
        return false;
    note = trailer.Used;
    return true;
}

std::vector<std::uint8_t> EncodeUsedMapSection(const ByteRanges& used) {
    const std::vector<ByteRange>& ranges = used.Ranges();
    const auto count = static_cast<std::int64_t>(ranges.size());
    // Three ranges take 24 + 3 * 16 + 8 = 80 bytes. The vector starts zeroed, which sets the flags
    // at +12.
    std::vector<std::uint8_t> section(static_cast<std::size_t>(kSectionHead + kRangeSize * count + kHashSize));
    std::memcpy(section.data(), kSectionTag, sizeof kSectionTag);
    bytes::Store32(section.data() + 8, kVersion);
    StoreSigned(section.data() + 16, count);
    std::uint8_t* at = section.data() + kSectionHead;
    for (const ByteRange& range : ranges) {
        StoreSigned(at, range.Start);
        StoreSigned(at + 8, range.Length);
        at += kRangeSize;
    }
    // After the loop `at` points just past the last range, so the hash covers the head and the
    // ranges and is stored right behind them.
    bytes::Store64(at, XXH3_64bits(section.data(), static_cast<std::size_t>(at - section.data())));
    return section;
}

bool DecodeUsedMapSection(const std::uint8_t* data, std::int64_t length, std::int64_t imageBytes, ByteRanges& used) {
    // Cleared before the first check, so that a false return leaves no ranges from an earlier
    // call.
    used = ByteRanges{};
    if (length < kSectionHead + kHashSize) return false;
    if (std::memcmp(data, kSectionTag, sizeof kSectionTag) != 0 || bytes::Load32(data + 8) != kVersion) return false;
    const std::int64_t count = LoadSigned(data + 16);
    // Dividing first keeps kRangeSize * count from overflowing on a damaged count; the last test
    // then demands an exact fit. A length of 80 leaves room for (80 - 32) / 16 = 3 ranges, and
    // only a count of 3 passes.
    if (count < 0 || count > (length - kSectionHead - kHashSize) / kRangeSize ||
        length != kSectionHead + kRangeSize * count + kHashSize)
        return false;
    const std::int64_t hashed = length - kHashSize;
    if (bytes::Load64(data + hashed) != XXH3_64bits(data, static_cast<std::size_t>(hashed))) return false;
    std::int64_t end = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint8_t* at = data + kSectionHead + kRangeSize * i;
        const std::int64_t start = LoadSigned(at);
        const std::int64_t size = LoadSigned(at + 8);
        // Sorted, disjoint and inside the image, as the writer keeps them.
        if (start < end || size <= 0 || size > imageBytes - start) {
            used = ByteRanges{};
            return false;
        }
        used.Add(start, size);
        end = start + size;
    }
    return true;
}

UsedMapRead ReadImageUsedMap(Handle handle, std::int64_t imageBytes, ByteRanges& used) {
    used = ByteRanges{};
    UsedBlocksNote note;
    if (!ReadUsedBlocksNote(handle, note)) return UsedMapRead::None;
    // The length is bounded before it sizes the vector, so a damaged note cannot demand a huge
    // allocation. The limit works out at 24 + 16 * 1048576 + 8 = 16,777,248 bytes.
    if (note.MapOffset < kUsedNoteAt || note.MapLength <= 0 || note.MapLength > kMaxSectionBytes)
        return UsedMapRead::Damaged;
    std::vector<std::uint8_t> section(static_cast<std::size_t>(note.MapLength));
    if (SeekTo(handle, note.MapOffset) != note.MapOffset ||
        ReadDevice(handle, section.data(), note.MapLength) != note.MapLength)
        return UsedMapRead::Damaged;
    return DecodeUsedMapSection(section.data(), note.MapLength, imageBytes, used) ? UsedMapRead::Valid
                                                                                  : UsedMapRead::Damaged;
}

}  // namespace platix
