// Reads of one partition of a disk through the device seam, at any offset and
// length: the reads reaching the disk are whole sectors into an aligned buffer, as
// a handle that bypasses the system's cache requires.
#pragma once

#include <cstdint>
#include <memory>

#include "device/device_io.h"

namespace platix {

class PartitionReader {
public:
    PartitionReader(Handle disk, std::int64_t start, std::int64_t length, std::uint32_t sectorSize);
    ~PartitionReader();
    PartitionReader(const PartitionReader&) = delete;
    PartitionReader& operator=(const PartitionReader&) = delete;

    // `count` bytes at `offset` of the partition. False when the range leaves the
    // partition or the disk fails to read.
    bool Read(std::int64_t offset, void* data, std::int64_t count);
    std::int64_t Length() const { return length_; }
    std::uint32_t SectorSize() const { return sectorSize_; }

private:
    std::size_t Alignment() const;

    Handle disk_;
    std::int64_t start_, length_;
    std::uint32_t sectorSize_;
    std::uint8_t* buffer_ = nullptr;  // 1 MiB and a sector, page-aligned
};

}  // namespace platix
