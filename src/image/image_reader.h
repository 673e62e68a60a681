// Any byte range of a compressed image's disk, read in place: the record index
// finds the records a range covers, zero records are filled without reading
// anything, and decoded blocks are kept in a small cache. Safe to use from several
// threads at once (a block device server reads in parallel).
//
// Memory: the cache keeps decoded blocks up to its bound (kDefaultCacheBytes, 128
// MiB, and always at least the last block decoded); a read that decodes holds, per
// block it decodes at that moment, the block and its record (at most 96 MiB for a
// block of 32 MiB); a read that needs several blocks decoded decodes them on codec
// worker threads, at most CodecWorkers::Count(0) at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "device/drive_entry.h"
#include "image/record_index.h"
#include "device/device_io.h"

namespace platix {

class ImageReader {
public:
    static constexpr std::int64_t kDefaultCacheBytes = 128LL * 1024 * 1024;

    // Why Open gave nothing.
    enum class OpenFailure {
        None,
        NotAnImage,  // not named ".imgc", or its header cannot be read or describes no disk
        CannotOpen,  // the file cannot be opened for reading
    };
    // Opens a compressed image for reading (shared with other readers). Nothing:
    // `failure` says why (image_texts.h words it).
    static std::unique_ptr<ImageReader> Open(const std::string& path, OpenFailure& failure,
                                             std::int64_t cacheBytes = kDefaultCacheBytes);
    // Reads through `handle`, an image file of a disk of `imageBytes` (as its header
    // says) that the caller holds open (alone, perhaps) and closes after the reader
    // has gone; its position is left anywhere.
    static std::unique_ptr<ImageReader> OnHandle(Handle handle, std::int64_t imageBytes,
                                                 std::int64_t cacheBytes = kDefaultCacheBytes);
    ~ImageReader();
    ImageReader(const ImageReader&) = delete;
    ImageReader& operator=(const ImageReader&) = delete;

    // The image's logical size, its header's entry and its records.
    std::int64_t Size() const { return index_.ImageBytes; }
    const TDeviceTable& Entry() const { return entry_; }
    const RecordIndex& Index() const { return index_; }

    // Puts the `count` bytes at `offset` into `out`. False when the range lies
    // outside the disk, or touches a record that is damaged or cannot be read (its
    // bytes are zeros in `out`).
    bool Read(std::uint8_t* out, std::int64_t count, std::int64_t offset);

    // The parts of [offset, offset + count) by what stores them: zero records, or data.
    struct Extent {
        std::int64_t Offset = 0;
        std::int64_t Length = 0;
        bool Zeros = false;
    };
    std::vector<Extent> Extents(std::int64_t offset, std::int64_t count) const;

    // Reads and decodes so far, for benchmarks and tests.
    std::int64_t Decodes() const;

private:
    ImageReader(Handle handle, const TDeviceTable& entry, RecordIndex index, std::int64_t cacheBytes);
    using Block = std::shared_ptr<const std::vector<std::uint8_t>>;
    // The decoded block of record `k` from the cache; empty when it is not there.
    Block Cached(std::size_t k);
    void Keep(std::size_t k, const Block& block);
    // Reads and decodes record `k`; empty when it is damaged or cannot be read. A
    // damaged record is remembered: the file does not change under the reader, so
    // later reads give its zeros without decoding it again.
    Block Decode(std::size_t k);
    bool KnownDamaged(std::size_t k) const;

    Handle handle_;
    bool ownsHandle_ = true;
    TDeviceTable entry_;
    RecordIndex index_;
    std::int64_t cacheBytes_;

    std::mutex fileMutex_;  // a positioned read is a seek and a read on the one handle

    mutable std::mutex cacheMutex_;
    std::list<std::size_t> recent_;  // record numbers, most recently used first
    struct Kept {
        Block block;
        std::list<std::size_t>::iterator use;
    };
    std::unordered_map<std::size_t, Kept> cache_;
    std::int64_t cachedBytes_ = 0;
    std::int64_t decodes_ = 0;
    std::unordered_set<std::size_t> damaged_;
};

}  // namespace platix
