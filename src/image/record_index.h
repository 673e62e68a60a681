// The record index of a compressed image: where each block's record lies in the
// file, so that any part of the image can be found without reading it from the
// start, and a digest of each block, so that a damaged record can be named.
//
// A job that ends done writes it after the last record (after any other section),
// last in the file; the header names its file offset at kIndexOffsetAt:
//   section  +0  8  tag "pxrindex"
//            +8  4  version, 1
//            +12 4  bytes per entry, 40
//            +16 8  number of entries
//            +24    the entries, in source order:
//                   +0 8 source offset   +8 8 file offset of the record
//                   +16 8 XXH3-64 of the block's restored bytes
//                   +24 4 block length   +28 4 record length
//                   +32 4 kind (0 compressed, 1 zeros)   +36 4 zero
//   footer   +0  8  tag "pxindend"
//            +8  8  length of the section in bytes (the footer not counted)
//            +16 8  XXH3-64 of the section
// Readers of records stop at the header's logical size and never see it. An image
// without one (an older image, a cancelled job), or whose index is damaged, gets one
// built by walking the record headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/device_io.h"

namespace platix {

inline constexpr std::int64_t kIndexOffsetAt = 1576;  // in the header
inline constexpr std::int64_t kIndexEntrySize = 40;
inline constexpr std::int64_t kIndexHeadSize = 24;
inline constexpr std::int64_t kIndexFooterSize = 24;

struct IndexedRecord {
    std::int64_t SourceAt = 0;      // the block's offset in the image's disk
    std::int64_t FileAt = 0;        // the record's offset in the file
    std::int64_t BlockLength = 0;
    std::int64_t RecordLength = 0;  // header included
    std::uint64_t Hash = 0;         // XXH3-64 of the block; only when the index carries it
    bool Zeros = false;             // stored as a zero block

    std::int64_t SourceEnd() const { return SourceAt + BlockLength; }
};

// Where an index came from.
enum class IndexOrigin {
    Stored,   // the image's own, its digests included
    Walked,   // the image has none: built from the record headers
    Rebuilt,  // the image's own is damaged: built from the record headers
};

struct RecordIndex {
    IndexOrigin Origin = IndexOrigin::Walked;
    std::int64_t ImageBytes = 0;  // the logical size the header announces
    std::vector<IndexedRecord> Records;
    // A walk that met a damaged record header (or the end of the file) stops there:
    // from WalkEnd (a source offset) on, no record is known. ImageBytes when whole.
    std::int64_t WalkEnd = 0;
    // The file offset after the last record (where a following section starts);
    // -1 when the records do not reach the logical size.
    std::int64_t RecordsEnd = -1;
    // The walk stopped because the file ends (inside a record or before the next).
    bool Cut = false;

    bool Hashed() const { return Origin == IndexOrigin::Stored; }
    // The record whose block holds `position`; -1 when no known record does.
    std::int64_t Find(std::int64_t position) const;
};

// XXH3-64 of a block, as the index stores it.
std::uint64_t BlockHash(const std::uint8_t* data, std::int64_t length);
// BlockHash of `length` zero bytes (a free-space block, whose data was never read).
std::uint64_t ZeroBlockHash(std::int64_t length);

// Collects the entries while a job writes its records.
class IndexBuilder {
public:
    void Reset();
    void Add(std::int64_t sourceAt, std::int64_t fileAt, std::int64_t blockLength, std::int64_t recordLength,
             std::uint64_t hash, bool zeros);
    const std::vector<IndexedRecord>& Records() const { return records_; }

private:
    std::vector<IndexedRecord> records_;
};

// The section and its footer as bytes.
std::vector<std::uint8_t> EncodeRecordIndex(const std::vector<IndexedRecord>& records);
// Writes the section and footer at `at` (after the records) and then the header's
// index offset; returns the system error code (0 = success).
std::uint32_t WriteRecordIndex(Handle handle, std::int64_t at, const std::vector<IndexedRecord>& records);

// The header's index offset; 0 when it names none or cannot be read.
std::int64_t ReadIndexOffset(Handle handle);

// The image's own index when it is whole and fits the header's size `imageBytes`;
// otherwise one walked from the record headers (Origin says which). Leaves the
// handle's position anywhere.
RecordIndex LoadRecordIndex(Handle handle, std::int64_t imageBytes);
// Only the walk.
RecordIndex WalkRecords(Handle handle, std::int64_t imageBytes);

}  // namespace platix
