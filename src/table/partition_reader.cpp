/*
 * Serves any byte range by reading whole sectors in pieces of about 1 MiB and copying out the
 * wanted part. All reads share one buffer and move the handle's position, so calls must not
 * overlap.
 */
#include "table/partition_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platix {

namespace {

constexpr std::int64_t kBufferBytes = 1 << 20;
constexpr std::size_t kAlignment = 4096;

}  // namespace

PartitionReader::PartitionReader(Handle disk, std::int64_t start, std::int64_t length, std::uint32_t sectorSize)
    : disk_(disk), start_(start), length_(length), sectorSize_(sectorSize == 0 ? 512 : sectorSize) {
    buffer_ = static_cast<std::uint8_t*>(
        ::operator new(static_cast<std::size_t>(kBufferBytes + sectorSize_), std::align_val_t(Alignment())));
}

PartitionReader::~PartitionReader() { ::operator delete(buffer_, std::align_val_t(Alignment())); }

std::size_t PartitionReader::Alignment() const { return std::max<std::size_t>(kAlignment, sectorSize_); }

bool PartitionReader::Read(std::int64_t offset, void* data, std::int64_t count) {
    // Subtracting instead of adding offset and count keeps a huge count from overflowing.
    if (offset < 0 || count < 0 || offset > length_ || count > length_ - offset) return false;
    auto* out = static_cast<std::uint8_t*>(data);
    const std::int64_t sector = sectorSize_;
    while (count > 0) {
        const std::int64_t at = start_ + offset;
        const std::int64_t first = at / sector * sector;
        const std::int64_t skip = at - first;
        const std::int64_t piece = std::min(count, kBufferBytes - skip);
        // With 512-byte sectors, 100 bytes at 1000 give first 512, skip 488 and span 1024.
        // Rounding up can pass 1 MiB by less than a sector, which the buffer's extra sector
        // absorbs.
        const std::int64_t span = (skip + piece + sector - 1) / sector * sector;
        if (SeekTo(disk_, first) != first || ReadDevice(disk_, buffer_, span) != span) return false;
        std::memcpy(out, buffer_ + skip, static_cast<std::size_t>(piece));
        out += piece;
        offset += piece;
        count -= piece;
    }
    return true;
}

}  // namespace platix
