/*
 * Hashes image data in two ways with XXH3 and stores the whole-image hash in the image's header.
 * ImageDigester runs one 128-bit hash over the blocks and counts them; its result is encoded into
 * a fixed header area and read back from there or from a stream's trailer. ChunkDigests instead
 * ends a 64-bit hash at each 32 MiB of a target, so two passes can be compared chunk by chunk.
 * Both own their hash state and must be fed in order; ChunkDigests also needs Reset before the
 * first bytes and Close after the last.
 */
#include "image/image_digest.h"
#include "image/stream_trailer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <xxhash.h>
#ifdef PLATIX_XXH3_DISPATCH
#include <xxh_x86dispatch.h>  // XXH3 on the widest vector unit the processor has
#endif

#include "base/byte_access.h"

namespace platix {
namespace {

constexpr char kDigestTag[8] = {'p', 'x', 'd', 'i', 'g', 'e', 's', 't'};

// What free space is hashed from, a piece at a time.
constexpr std::size_t kZeroPiece = 65536;
const std::uint8_t kZeros[kZeroPiece] = {};

XXH3_state_t* State(void* state) { return static_cast<XXH3_state_t*>(state); }

void* NewState() {
    XXH3_state_t* state = XXH3_createState();
    if (state == nullptr) throw std::bad_alloc();
    return state;
}

}  // namespace

ImageDigester::ImageDigester() : state_(NewState()) { Reset(); }
ImageDigester::~ImageDigester() { XXH3_freeState(State(state_)); }

void ImageDigester::Reset() {
    XXH3_128bits_reset(State(state_));
    records_ = 0;
}

void ImageDigester::Add(const std::uint8_t* data, std::int64_t length) {
    XXH3_128bits_update(State(state_), data, static_cast<std::size_t>(length));
    ++records_;
}

// Gives the same hash as Add with a buffer of zeros, since the hash does not depend on how the
// bytes are split. 150,000 zeros go in as 65,536, 65,536 and 18,928, yet count as one record.
void ImageDigester::AddZeros(std::int64_t length) {
    while (length > 0) {
        const std::int64_t n = std::min<std::int64_t>(length, kZeroPiece);
        XXH3_128bits_update(State(state_), kZeros, static_cast<std::size_t>(n));
        length -= n;
    }
    ++records_;
}

ImageDigest ImageDigester::Result() const {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(State(state_)));
    ImageDigest digest;
    std::memcpy(digest.Hash, canonical.digest, sizeof digest.Hash);
    digest.Records = records_;
    return digest;
}

void EncodeDigestArea(const ImageDigest& digest, std::uint8_t* area) {
    // Also clears the last 8 bytes, +40 to +47. In the header these are bytes 1576 to 1583, where
    // the record index's offset is kept, so the digest has to be written before that offset.
    std::memset(area, 0, kDigestAreaSize);
    std::memcpy(area, kDigestTag, sizeof kDigestTag);
    bytes::Store32(area + 8, kDigestVersion);
    bytes::Store32(area + 12, kDigestXxh3_128);
    std::memcpy(area + 16, digest.Hash, sizeof digest.Hash);
    bytes::Store64(area + 32, static_cast<std::uint64_t>(digest.Records));
}

bool DecodeDigestArea(const std::uint8_t* area, ImageDigest& digest) {
    if (std::memcmp(area, kDigestTag, sizeof kDigestTag) != 0 || bytes::Load32(area + 8) != kDigestVersion ||
        bytes::Load32(area + 12) != kDigestXxh3_128)
        return false;
    std::memcpy(digest.Hash, area + 16, sizeof digest.Hash);
    digest.Records = static_cast<std::int64_t>(bytes::Load64(area + 32));
    return true;
}

std::uint32_t WriteImageDigest(Handle handle, const ImageDigest& digest) {
    std::uint8_t area[kDigestAreaSize];
    EncodeDigestArea(digest, area);
    if (SeekTo(handle, kDigestAt) != kDigestAt) return LastError();
    if (WriteDevice(handle, area, kDigestAreaSize) != kDigestAreaSize) {
        const std::uint32_t code = LastError();
        return code != kErrorSuccess ? code : kErrorGenFailure;
    }
    return kErrorSuccess;
}

bool ReadImageDigest(Handle handle, ImageDigest& digest) {
    // The digest area and, in the same read, the note of a streamed image.
    constexpr std::int64_t kLength = kStreamNoteAt + kStreamNoteSize - kDigestAt;
    std::uint8_t area[kLength] = {};
    if (SeekTo(handle, kDigestAt) != kDigestAt) return false;
    if (ReadDevice(handle, area, kLength) != kLength) return false;
    if (DecodeDigestArea(area, digest)) return true;
    // A streamed image saved into a file keeps its digest in the trailer.
    StreamTrailer trailer;
    if (!StreamNoteMarksStreamed(area + (kStreamNoteAt - kDigestAt)) || !ReadStreamTrailerOfFile(handle, trailer) ||
        !trailer.HasDigest)
        return false;
    digest = trailer.Digest;
    return true;
}

std::string DigestHex(const ImageDigest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : digest.Hash) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

// Only allocates; unlike ImageDigester's constructor it does not prepare the hash, so Reset has to
// come before the first Add.
ChunkDigests::ChunkDigests() : state_(NewState()) {}
ChunkDigests::~ChunkDigests() { XXH3_freeState(State(state_)); }

void ChunkDigests::Reset(std::int64_t totalBytes) {
    digests_.clear();
    // The extra entry is for the last, partial chunk: 100 MiB gives 3 full chunks and one of 4
    // MiB.
    digests_.reserve(static_cast<std::size_t>(totalBytes / kVerifyChunk + 1));
    XXH3_64bits_reset(State(state_));
    inChunk_ = 0;
}

void ChunkDigests::Add(const std::uint8_t* data, std::int64_t length) {
    while (length > 0) {
        // Stops at the chunk's end: with 33,000,000 bytes already in the chunk, a block of
        // 1,000,000 is split into 554,432 and 445,568.
        const std::int64_t n = std::min(length, kVerifyChunk - inChunk_);
        XXH3_64bits_update(State(state_), data, static_cast<std::size_t>(n));
        data += n;
        length -= n;
        Advance(n);
    }
}

void ChunkDigests::AddZeros(std::int64_t length) {
    while (length > 0) {
        const std::int64_t n = std::min({length, kVerifyChunk - inChunk_, static_cast<std::int64_t>(kZeroPiece)});
        XXH3_64bits_update(State(state_), kZeros, static_cast<std::size_t>(n));
        length -= n;
        Advance(n);
    }
}

// Moves the position without hashing, so digest i still belongs to offset i * kVerifyChunk. Two
// lists are comparable only when the same ranges were skipped for both.
void ChunkDigests::Skip(std::int64_t length) {
    while (length > 0) {
        const std::int64_t n = std::min(length, kVerifyChunk - inChunk_);
        length -= n;
        Advance(n);
    }
}

void ChunkDigests::Advance(std::int64_t n) {
    inChunk_ += n;
    // Callers pass at most what the chunk has left, so past this line the chunk is exactly full
    // and nothing carries over.
    if (inChunk_ < kVerifyChunk) return;
    digests_.push_back(XXH3_64bits_digest(State(state_)));
    XXH3_64bits_reset(State(state_));
    inChunk_ = 0;
}

void ChunkDigests::Close() {
    if (inChunk_ == 0) return;
    digests_.push_back(XXH3_64bits_digest(State(state_)));
    XXH3_64bits_reset(State(state_));
    inChunk_ = 0;
}

}  // namespace platix
