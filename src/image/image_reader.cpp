/*
 * Serves reads at any disk offset from a file of separately compressed records. Read splits the
 * range along the record index, fills zero records directly, takes blocks from the cache and has
 * the others decoded, on worker threads when there are several, before it copies the pieces out.
 * Two locks divide the shared state: fileMutex_ covers the seek and read on the one handle,
 * cacheMutex_ the cache, its order list, the damaged set and the decode count. Neither is taken
 * while the other is held.
 */
#include "image/image_reader.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "base/byte_access.h"
#include "image/block_codec.h"
#include "image/codec_workers.h"
#include "image/copy_buffers.h"
#include "image/image_format.h"

namespace platix {
namespace {

// The blocks of one read that are not in the cache, decoded on codec workers.
struct DecodeWork final : SlotWork {
    // The size is taken through this->records because the parameter of the same name has already
    // been moved from.
    explicit DecodeWork(std::vector<std::size_t> records) : records(std::move(records)) {
        blocks.resize(this->records.size());
    }
    // Each slot writes its own element of a vector sized beforehand, so the workers need no lock
    // around the results.
    void Process(std::size_t slot) override { blocks[slot] = decode(records[slot]); }

    std::vector<std::size_t> records;
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> blocks;
    std::function<std::shared_ptr<const std::vector<std::uint8_t>>(std::size_t)> decode;
};

}  // namespace

std::unique_ptr<ImageReader> ImageReader::Open(const std::string& path, OpenFailure& failure, std::int64_t cacheBytes) {
    failure = OpenFailure::None;
    TDeviceTable entry;
    if (!IsCompressedImageName(path) || !ProbeImageFile(path, entry)) {
        failure = OpenFailure::NotAnImage;
        return nullptr;
    }
    const Handle handle = OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kFileAttributeNormal);
    if (handle == kInvalidHandle) {
        failure = OpenFailure::CannotOpen;
        return nullptr;
    }
    // Opening succeeds even when the index covers just the start of the disk; Read then fails for
    // positions past its WalkEnd.
    RecordIndex index = LoadRecordIndex(handle, entry.FileSize);
    return std::unique_ptr<ImageReader>(new ImageReader(handle, entry, std::move(index), cacheBytes));
}

std::unique_ptr<ImageReader> ImageReader::OnHandle(Handle handle, std::int64_t imageBytes, std::int64_t cacheBytes) {
    TDeviceTable entry;
    entry.FileSize = imageBytes;
    RecordIndex index = LoadRecordIndex(handle, entry.FileSize);
    std::unique_ptr<ImageReader> reader(new ImageReader(handle, entry, std::move(index), cacheBytes));
    // A reader starts out owning its handle. Clearing this keeps the destructor from closing the
    // caller's.
    reader->ownsHandle_ = false;
    return reader;
}

ImageReader::ImageReader(Handle handle, const TDeviceTable& entry, RecordIndex index, std::int64_t cacheBytes)
    : handle_(handle), entry_(entry), index_(std::move(index)), cacheBytes_(cacheBytes) {}

ImageReader::~ImageReader() {
    if (ownsHandle_) CloseDevice(handle_);
}

std::int64_t ImageReader::Decodes() const {
    const std::lock_guard<std::mutex> lock(cacheMutex_);
    return decodes_;
}

ImageReader::Block ImageReader::Cached(std::size_t k) {
    const std::lock_guard<std::mutex> lock(cacheMutex_);
    const auto found = cache_.find(k);
    if (found == cache_.end()) return {};
    // splice moves the list node without invalidating iterators, so the `use` stored in the map
    // entry stays valid.
    recent_.splice(recent_.begin(), recent_, found->second.use);
    return found->second.block;
}

void ImageReader::Keep(std::size_t k, const Block& block) {
    const std::lock_guard<std::mutex> lock(cacheMutex_);
    // Decoding runs without cacheMutex_, so two reads may decode the same block at once. The later
    // copy is dropped here, which keeps one list node per record and counts its bytes once.
    if (cache_.count(k) != 0) return;
    recent_.push_front(k);
    cache_.emplace(k, Kept{block, recent_.begin()});
    cachedBytes_ += static_cast<std::int64_t>(block->size());
    // The oldest go first; the block just kept stays whatever its size.
    while (cachedBytes_ > cacheBytes_ && recent_.size() > 1) {
        const std::size_t oldest = recent_.back();
        recent_.pop_back();
        const auto gone = cache_.find(oldest);
        // The size has to be taken off before the erase destroys the entry. A read that still
        // holds the shared pointer keeps the block itself alive.
        cachedBytes_ -= static_cast<std::int64_t>(gone->second.block->size());
        cache_.erase(gone);
    }
}

ImageReader::Block ImageReader::Decode(std::size_t k) {
    const IndexedRecord& r = index_.Records[k];
    std::vector<std::uint8_t> record(static_cast<std::size_t>(r.RecordLength));
    {
        const std::lock_guard<std::mutex> lock(fileMutex_);
        // A failed seek or read gives an empty block without marking the record damaged, so a
        // later Read tries the file again.
        if (SeekTo(handle_, r.FileAt) != r.FileAt ||
            ReadDevice(handle_, record.data(), r.RecordLength) != r.RecordLength)
            return {};
    }
    {
        const std::lock_guard<std::mutex> lock(cacheMutex_);
        ++decodes_;
    }
    auto damaged = [this, k]() -> Block {
        const std::lock_guard<std::mutex> lock(cacheMutex_);
        damaged_.insert(k);
        return {};
    };
    // The header in the file must carry the data tag and the same length as the index gives.
    if (std::memcmp(record.data(), "lol!", 4) != 0 || bytes::Load32(record.data() + 4) != r.RecordLength)
        return damaged();
    auto block = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(r.BlockLength));
    if (DecompressBlock(record.data() + 8, r.RecordLength - 8, block->data(), r.BlockLength) != r.BlockLength)
        return damaged();
    // The hash is compared only when the index has hashes; WalkRecords leaves them at 0.
    if (index_.Hashed() && BlockHash(block->data(), r.BlockLength) != r.Hash) return damaged();
    return block;
}

bool ImageReader::KnownDamaged(std::size_t k) const {
    const std::lock_guard<std::mutex> lock(cacheMutex_);
    return damaged_.count(k) != 0;
}

bool ImageReader::Read(std::uint8_t* out, std::int64_t count, std::int64_t offset) {
    // Comparing count with Size() - offset avoids the sum offset + count, which could overflow.
    if (offset < 0 || count < 0 || offset > Size() || count > Size() - offset) return false;
    bool whole = true;
    struct Piece {
        std::size_t record;
        std::int64_t from;    // in the block
        std::int64_t length;
        std::uint8_t* to;
        Block block;
    };
    std::vector<Piece> pieces;
    std::vector<std::size_t> missing;
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t at = offset + done;
        const std::int64_t k = index_.Find(at);
        if (k < 0) {
            // Past where the record headers could be followed: nothing is known.
            std::memset(out + done, 0, static_cast<std::size_t>(count - done));
            return false;
        }
        const IndexedRecord& r = index_.Records[static_cast<std::size_t>(k)];
        // A piece ends with the request or the record, whichever comes first. With a record
        // covering 1000 to 2000, a read at 1500 with 800 bytes left takes 500 from block offset
        // 500, and the next round looks up position 2000 for the other 300.
        const std::int64_t length = std::min(count - done, r.SourceEnd() - at);
        if (r.Zeros) {
            std::memset(out + done, 0, static_cast<std::size_t>(length));
        } else {
            // The piece holds a shared pointer to its cached block, so the copy below works even
            // if another read evicts the block first.
            Piece piece{static_cast<std::size_t>(k), at - r.SourceAt, length, out + done, Cached(static_cast<std::size_t>(k))};
            if (!piece.block && !KnownDamaged(piece.record) && (missing.empty() || missing.back() != piece.record))
                missing.push_back(piece.record);
            pieces.push_back(std::move(piece));
        }
        done += length;
    }

    std::unordered_map<std::size_t, Block> decoded;
    if (missing.size() == 1) {
        decoded[missing[0]] = Decode(missing[0]);
    } else if (missing.size() > 1) {
        // Several blocks: decoded side by side on codec workers.
        DecodeWork work(missing);
        work.decode = [this](std::size_t k) { return Decode(k); };
        {
            // No more workers are started than there are blocks, and every slot is waited for
            // before work.blocks is read.
            CodecWorkers workers(work, std::min<int>(CodecWorkers::Count(0), static_cast<int>(missing.size())),
                                 missing.size());
            for (std::size_t i = 0; i < missing.size(); ++i) workers.Submit(i);
            for (std::size_t i = 0; i < missing.size(); ++i) workers.Wait(i);
        }
        for (std::size_t i = 0; i < missing.size(); ++i) decoded[missing[i]] = work.blocks[i];
    }
    for (const auto& [k, block] : decoded)
        if (block) Keep(k, block);

    for (Piece& piece : pieces) {
        // Fresh blocks are taken from `decoded` rather than the cache, since Keep may already have
        // evicted some when one read needs more than cacheBytes_. A record known to be damaged was
        // never queued, so it gets an empty block here and its bytes become zeros.
        if (!piece.block) piece.block = decoded[piece.record];
        if (!piece.block) {
            std::memset(piece.to, 0, static_cast<std::size_t>(piece.length));
            whole = false;
            continue;
        }
        std::memcpy(piece.to, piece.block->data() + piece.from, static_cast<std::size_t>(piece.length));
    }
    return whole;
}

// Walks the records and joins neighbours of the same kind. Zeros from 0 to 100 followed by data
// records from 100 to 150 and 150 to 200 give two extents, the second 100 bytes long.
std::vector<ImageReader::Extent> ImageReader::Extents(std::int64_t offset, std::int64_t count) const {
    std::vector<Extent> extents;
    const std::int64_t end = std::min(offset + count, Size());
    for (std::int64_t at = offset; at < end;) {
        const std::int64_t k = index_.Find(at);
        // When no record is found, the rest of the range is reported as data, so that unknown
        // bytes do not pass for zeros.
        Extent e{at, end - at, false};
        if (k >= 0) {
            const IndexedRecord& r = index_.Records[static_cast<std::size_t>(k)];
            e.Length = std::min(end, r.SourceEnd()) - at;
            e.Zeros = r.Zeros;
        }
        if (!extents.empty() && extents.back().Zeros == e.Zeros)
            extents.back().Length += e.Length;
        else
            extents.push_back(e);
        at += e.Length;
    }
    return extents;
}

}  // namespace platix
