/*
 * Works out where each record sits in an image file and which disk bytes it covers, and writes
 * that as an index section. LoadRecordIndex prefers a stored index, named by the header or a
 * streamed image's trailer, and otherwise falls back to WalkRecords, which steps from header to
 * header. A stored index must cover the whole disk, while a walk may stop early. Either way the
 * records ascend without gaps from disk offset 0, which the binary search in Find relies on.
 * Reading and writing move the handle's position.
 */
#include "image/record_index.h"
#include "image/stream_trailer.h"

#include <algorithm>
#include <cstring>

#define XXH_STATIC_LINKING_ONLY  // XXH3_state_t on the stack: no allocation per block
#include <xxhash.h>
#ifdef PLATIX_XXH3_DISPATCH
#include <xxh_x86dispatch.h>  // XXH3 on the widest vector unit the processor has
#endif

#include "base/byte_access.h"
#include "image/block_codec.h"
#include "image/copy_buffers.h"

namespace platix {
namespace {

constexpr char kIndexTag[8] = {'p', 'x', 'r', 'i', 'n', 'd', 'e', 'x'};
constexpr char kFooterTag[8] = {'p', 'x', 'i', 'n', 'd', 'e', 'n', 'd'};
constexpr std::uint32_t kIndexVersion = 1;
constexpr std::int64_t kRecordHeaderSize = 8;
constexpr std::int64_t kZeroRecordLength = 16;
// More entries than any image of 64-bit size in 512-byte blocks could need is damage.
constexpr std::int64_t kLongestIndex = std::int64_t{1} << 36;

// Gives `fallback` when LastError reads as success, so that a short write is not returned as
// kErrorSuccess.
std::uint32_t ErrorOr(std::uint32_t fallback) {
    const std::uint32_t code = LastError();
    return code != kErrorSuccess ? code : fallback;
}

// A short read counts as a failure, so on true the whole buffer is filled.
bool ReadAt(Handle handle, std::int64_t at, void* data, std::int64_t count) {
    return SeekTo(handle, at) == at && ReadDevice(handle, data, count) == count;
}

// The entries of a whole, well-formed section; false on anything else.
bool ParseSection(const std::vector<std::uint8_t>& section, std::int64_t indexAt, std::int64_t imageBytes,
                  std::vector<IndexedRecord>& records) {
    const std::int64_t size = static_cast<std::int64_t>(section.size());
    if (size < kIndexHeadSize || std::memcmp(section.data(), kIndexTag, 8) != 0 ||
        bytes::Load32(section.data() + 8) != kIndexVersion ||
        bytes::Load32(section.data() + 12) != static_cast<std::uint32_t>(kIndexEntrySize))
        return false;
    const auto count = static_cast<std::int64_t>(bytes::Load64(section.data() + 16));
    // Comparing with the quotient first bounds `count`, so the multiplication after it cannot
    // overflow. That second test refuses a section with bytes left over after the last whole
    // entry.
    if (count < 1 || count != (size - kIndexHeadSize) / kIndexEntrySize ||
        kIndexHeadSize + count * kIndexEntrySize != size)
        return false;
    records.clear();
    records.reserve(static_cast<std::size_t>(count));
    // Running ends of the entries accepted so far, on the disk and in the file. The next entry
    // must start exactly at both.
    std::int64_t source = 0;
    std::int64_t file = kImageHeaderSize;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint8_t* e = section.data() + kIndexHeadSize + i * kIndexEntrySize;
        IndexedRecord r;
        r.SourceAt = static_cast<std::int64_t>(bytes::Load64(e));
        r.FileAt = static_cast<std::int64_t>(bytes::Load64(e + 8));
        r.Hash = bytes::Load64(e + 16);
        r.BlockLength = bytes::Load32(e + 24);
        r.RecordLength = bytes::Load32(e + 28);
        const std::uint32_t kind = bytes::Load32(e + 32);
        // Kind 0 is a data record and 1 a zero record; larger values are refused below.
        r.Zeros = kind == 1;
        // Records follow each other without gaps, in the file and on the disk.
        if (kind > 1 || r.SourceAt != source || r.FileAt != file || r.BlockLength < 1 ||
            r.BlockLength > kMaxBlockSize || r.BlockLength > imageBytes - source ||
            r.RecordLength <= kRecordHeaderSize || r.RecordLength > kPackBufferSize ||
            (r.Zeros && r.RecordLength < kZeroRecordLength))
            return false;
        // The block length was held to imageBytes - source above, so `source` cannot pass the end
        // of the disk.
        source += r.BlockLength;
        file += r.RecordLength;
        records.push_back(r);
    }
    // The entries must cover the disk to its last byte, and the records must end no later than the
    // index begins.
    return source == imageBytes && file <= indexAt;
}

// The stored index, when it is whole.
// `fileSize`: where the index's footer ends (-1: at the end of the file).
bool ReadStoredIndex(Handle handle, std::int64_t indexAt, std::int64_t fileSize, std::int64_t imageBytes,
                     RecordIndex& index) {
    if (fileSize < 0 && !GetDeviceFileSize(handle, fileSize)) return false;
    if (indexAt < kImageHeaderSize || fileSize - indexAt < kIndexHeadSize + kIndexFooterSize) return false;
    std::uint8_t footer[kIndexFooterSize];
    if (!ReadAt(handle, fileSize - kIndexFooterSize, footer, kIndexFooterSize)) return false;
    // This length has to equal the gap between indexAt and the footer, and it is checked before it
    // sizes the section buffer.
    const auto length = static_cast<std::int64_t>(bytes::Load64(footer + 8));
    if (std::memcmp(footer, kFooterTag, 8) != 0 || length != fileSize - kIndexFooterSize - indexAt ||
        length > kLongestIndex)
        return false;
    std::vector<std::uint8_t> section(static_cast<std::size_t>(length));
    if (!ReadAt(handle, indexAt, section.data(), length)) return false;
    // The hash is checked before any entry is parsed. The checks in ParseSection still matter,
    // since a matching hash says only that the bytes are as they were written.
    if (XXH3_64bits(section.data(), section.size()) != bytes::Load64(footer + 16)) return false;
    if (!ParseSection(section, indexAt, imageBytes, index.Records)) return false;
    // back() is valid because ParseSection refuses a count below 1.
    const IndexedRecord& last = index.Records.back();
    index.RecordsEnd = last.FileAt + last.RecordLength;
    index.WalkEnd = imageBytes;
    return true;
}

}  // namespace

std::int64_t RecordIndex::Find(std::int64_t position) const {
    // The limit is WalkEnd and not ImageBytes, so positions beyond an early stop of the walk give
    // -1.
    if (position < 0 || position >= WalkEnd || Records.empty()) return -1;
    // This finds the first record that starts after `position`, so the one before it is the
    // candidate. With records starting at 0, 100 and 300, position 250 stops at the third and
    // gives k = 1, and so does position 100.
    const auto after = std::upper_bound(Records.begin(), Records.end(), position,
                                        [](std::int64_t p, const IndexedRecord& r) { return p < r.SourceAt; });
    if (after == Records.begin()) return -1;
    const auto k = static_cast<std::int64_t>(after - Records.begin()) - 1;
    return position < Records[static_cast<std::size_t>(k)].SourceEnd() ? k : -1;
}

std::uint64_t BlockHash(const std::uint8_t* data, std::int64_t length) {
    return XXH3_64bits(data, static_cast<std::size_t>(length));
}

// Gives what BlockHash would for `length` zero bytes, without a buffer of that size, because XXH3
// yields the same value for streamed pieces. A length of 150,000 goes in as 65,536, 65,536 and
// 18,928 bytes.
std::uint64_t ZeroBlockHash(std::int64_t length) {
    static constexpr std::uint8_t kZeros[64 * 1024] = {};
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    for (std::int64_t left = length; left > 0;) {
        const std::int64_t piece = std::min<std::int64_t>(left, sizeof kZeros);
        XXH3_64bits_update(&state, kZeros, static_cast<std::size_t>(piece));
        left -= piece;
    }
    return XXH3_64bits_digest(&state);
}

void IndexBuilder::Reset() {
    records_.clear();
    // Blocks grow to 32 MiB quickly; this room covers a few terabytes without growing.
    records_.reserve(4096);
}

void IndexBuilder::Add(std::int64_t sourceAt, std::int64_t fileAt, std::int64_t blockLength,
                       std::int64_t recordLength, std::uint64_t hash, bool zeros) {
    records_.push_back(IndexedRecord{sourceAt, fileAt, blockLength, recordLength, hash, zeros});
}

// Lays out the head, one entry per record and the footer. ReadStoredIndex and ParseSection read
// the same offsets, so a change of layout has to be made in all three.
std::vector<std::uint8_t> EncodeRecordIndex(const std::vector<IndexedRecord>& records) {
    const std::int64_t length = kIndexHeadSize + static_cast<std::int64_t>(records.size()) * kIndexEntrySize;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length + kIndexFooterSize), 0);
    std::memcpy(out.data(), kIndexTag, 8);
    bytes::Store32(out.data() + 8, kIndexVersion);
    bytes::Store32(out.data() + 12, static_cast<std::uint32_t>(kIndexEntrySize));
    bytes::Store64(out.data() + 16, records.size());
    std::uint8_t* e = out.data() + kIndexHeadSize;
    for (const IndexedRecord& r : records) {
        bytes::Store64(e, static_cast<std::uint64_t>(r.SourceAt));
        bytes::Store64(e + 8, static_cast<std::uint64_t>(r.FileAt));
        bytes::Store64(e + 16, r.Hash);
        bytes::Store32(e + 24, static_cast<std::uint32_t>(r.BlockLength));
        bytes::Store32(e + 28, static_cast<std::uint32_t>(r.RecordLength));
        bytes::Store32(e + 32, r.Zeros ? 1 : 0);
        e += kIndexEntrySize;
    }
    std::uint8_t* footer = out.data() + length;
    std::memcpy(footer, kFooterTag, 8);
    bytes::Store64(footer + 8, static_cast<std::uint64_t>(length));
    // The hash covers the head and entries but not the footer that holds it.
    bytes::Store64(footer + 16, XXH3_64bits(out.data(), static_cast<std::size_t>(length)));
    return out;
}

// Writes the section first and its offset in the header last, so a failure while writing the
// section leaves the header's previous offset in place. Returns kErrorSuccess or an error code.
std::uint32_t WriteRecordIndex(Handle handle, std::int64_t at, const std::vector<IndexedRecord>& records) {
    const std::vector<std::uint8_t> bytes = EncodeRecordIndex(records);
    const auto length = static_cast<std::int64_t>(bytes.size());
    if (SeekTo(handle, at) != at) return ErrorOr(kErrorGenFailure);
    if (WriteDevice(handle, bytes.data(), length) != length) return ErrorOr(kErrorGenFailure);
    std::uint8_t offset[8];
    // Before `::` only namespaces, types and templates are looked up, so this still names the
    // namespace although the local vector is also called `bytes`.
    bytes::Store64(offset, static_cast<std::uint64_t>(at));
    if (SeekTo(handle, kIndexOffsetAt) != kIndexOffsetAt) return ErrorOr(kErrorGenFailure);
    if (WriteDevice(handle, offset, 8) != 8) return ErrorOr(kErrorGenFailure);
    return kErrorSuccess;
}

// A failed read gives 0, the same as a header that names no index; LoadRecordIndex then tries the
// trailer and after that the walk.
std::int64_t ReadIndexOffset(Handle handle) {
    std::uint8_t offset[8] = {};
    if (!ReadAt(handle, kIndexOffsetAt, offset, 8)) return 0;
    return static_cast<std::int64_t>(bytes::Load64(offset));
}

// Builds the index from the record headers alone, with each hash left at 0. Cut is set when the
// file ends before a record does; a failed read or an impossible header stops the walk without it,
// and the records found so far are kept.
RecordIndex WalkRecords(Handle handle, std::int64_t imageBytes) {
    RecordIndex index;
    index.ImageBytes = imageBytes;
    std::int64_t fileSize = 0;
    // An unknown size counts as 0, so the walk of a non-empty disk stops at once with Cut set.
    if (!GetDeviceFileSize(handle, fileSize)) fileSize = 0;
    std::int64_t source = 0;
    std::int64_t file = kImageHeaderSize;
    // Each record: its 8-byte header and the start of its payload, which holds the
    // block's length; the rest is skipped.
    while (source < imageBytes) {
        std::uint8_t head[16] = {};
        // The last record may be shorter than 16 bytes, so only what the file still has is read
        // and the rest of `head` stays zero.
        const std::int64_t headBytes = std::min<std::int64_t>(16, fileSize - file);
        if (headBytes < kRecordHeaderSize) {
            index.Cut = true;
            break;
        }
        if (!ReadAt(handle, file, head, headBytes)) break;
        const std::int64_t recordLength = bytes::Load32(head + 4);
        if (recordLength <= kRecordHeaderSize || recordLength > kPackBufferSize) break;
        if (file + recordLength > fileSize) {
            index.Cut = true;
            break;
        }
        std::int64_t blockLength = 0;
        bool zeros = false;
        // A zero record keeps its block length in the 8 bytes after the header, hence the minimum
        // of 16.
        if (std::memcmp(head, "omg!", 4) == 0 && recordLength >= kZeroRecordLength) {
            blockLength = static_cast<std::int64_t>(bytes::Load64(head + 8));
            zeros = true;
        } else if (std::memcmp(head, "lol!", 4) == 0) {
            // A data record's block length comes from the start of its payload, of which `head`
            // holds at most 8 bytes. A record of 12 bytes passes 12 - 8 = 4.
            blockLength = PayloadBlockLength(head + 8, std::min<std::int64_t>(recordLength - kRecordHeaderSize, 8));
        } else {
            break;
        }
        // The lower bound also ensures progress, as a block length of 0 would leave `source` where
        // it is.
        if (blockLength < 1 || blockLength > kMaxBlockSize || blockLength > imageBytes - source) break;
        index.Records.push_back(IndexedRecord{source, file, blockLength, recordLength, 0, zeros});
        source += blockLength;
        file += recordLength;
    }
    index.WalkEnd = source;
    // The end of the records is known only when the walk covered the whole disk; -1 marks it as
    // unknown.
    index.RecordsEnd = source == imageBytes ? file : -1;
    return index;
}

RecordIndex LoadRecordIndex(Handle handle, std::int64_t imageBytes) {
    std::int64_t indexAt = ReadIndexOffset(handle);
    std::int64_t indexEnd = -1;
    // A streamed image saved into a file: its index ends where its trailer begins.
    if (StreamTrailer trailer; indexAt == 0 && ReadStreamTrailerOfFile(handle, trailer)) {
        indexAt = trailer.IndexOffset;
        indexEnd = trailer.TrailerAt;
    }
    if (indexAt != 0) {
        // The attempt fills its own object, so entries parsed before a refusal do not leak into
        // the walked index.
        RecordIndex stored;
        stored.Origin = IndexOrigin::Stored;
        stored.ImageBytes = imageBytes;
        if (ReadStoredIndex(handle, indexAt, indexEnd, imageBytes, stored)) return stored;
    }
    RecordIndex walked = WalkRecords(handle, imageBytes);
    // Rebuilt means that an index was named but could not be used, Walked that none was named.
    walked.Origin = indexAt != 0 ? IndexOrigin::Rebuilt : IndexOrigin::Walked;
    return walked;
}

}  // namespace platix
