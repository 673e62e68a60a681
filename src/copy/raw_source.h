// Positioned reads of a disk or a raw image file.
#pragma once

#include "copy/block_salvage.h"
#include "copy/block_source.h"
#include "device/device_io.h"

namespace platix {

class RawSource final : public BlockSource {
public:
    // `sourceBytes`: what the source holds; a block reaching past it is filled up
    // with zeros. `sectorSize` numbers the sector of a read error (0: none).
    RawSource(Handle handle, std::int64_t sourceBytes, std::int64_t sectorSize)
        : handle_(handle), sourceBytes_(sourceBytes), sectorSize_(sectorSize), salvage_(handle, sectorSize) {}

    // A block that cannot be positioned or read is gone over again in pieces and
    // sectors; what stays unreadable comes back as zeros. A source that is gone
    // ends the job.
    bool ReadBlock(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                   std::int64_t& length) override;

private:
    Handle handle_;
    std::int64_t sourceBytes_;
    std::int64_t sectorSize_;
    BlockSalvage salvage_;
};

}  // namespace platix
