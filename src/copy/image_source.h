// The block records of a compressed image, read in sequence from after its header.
#pragma once

#include <cstdint>
#include <vector>

#include "base/byte_ranges.h"
#include "copy/block_source.h"
#include "image/image_digest.h"
#include "image/record_index.h"
#include "device/device_io.h"

namespace platix {

// What a job does at a damaged record.
enum class DamageHandling {
    Stop,     // ends the job there (a restore)
    Name,     // names it and goes on to the end, which ends terminated (a check)
    Salvage,  // names it, restores what it can of it (zeros for the rest) and goes on
};

class ImageRecordSource final : public BlockSource {
public:
    // `imageBytes`: the logical size the image's header announces.
    // `targetWritten`: the blocks go onto a target (a restore), not only read (a check).
    // `used`: the image's used map (it outlives the source); a zero run entirely
    // outside it is free space and comes as a free block. `usedMapDamaged`: the
    // image names a map that did not hold, reported when the job begins.
    ImageRecordSource(Handle handle, std::int64_t imageBytes, bool targetWritten = true,
                      const ByteRanges* used = nullptr, bool usedMapDamaged = false)
        : handle_(handle), imageBytes_(imageBytes), targetWritten_(targetWritten), used_(used),
          usedMapDamaged_(usedMapDamaged) {}

    // Past damage the records are found through the image's record index (or one
    // walked from the record headers); `sectorSize` gives the LBA of a damaged range.
    void HandleDamage(DamageHandling handling, std::int64_t sectorSize) {
        handling_ = handling;
        sectorSize_ = sectorSize;
    }

    // The image comes through a pipe, its header already read into `head` (it
    // outlives the source): records are read in order, and after the last one
    // the rest of the stream up to its end, a streamed image's trailer last.
    void ReadFromStream(const std::vector<std::uint8_t>& head) { head_ = &head; }

    // Takes the digest the header stores, then skips the header.
    bool Begin(CopyObserver& events, CopyBuffers& buffers) override;
    // Each record decides its block's length; an image that ends early or is
    // damaged ends the job.
    bool ReadBlock(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                   std::int64_t& length) override;
    // Records beyond the size the header announces mean a damaged header: the
    // restored disk would silently lack their data.
    bool End(CopyObserver& events) override;

    // Reads a record as it is stored; a codec worker restores it.
    bool ReadStored(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, BlockSlot& slot,
                    std::int64_t& length) override;
    bool HasUnpack() const override { return true; }
    void Unpack(BlockSlot& slot, std::int64_t length) const override;
    // Reports a record that did not restore; adds a restored block to the digest.
    bool Unpacked(CopyObserver& events, const BlockSlot& slot, std::int64_t length) override;

private:
    // A stream after its last record: the sections and the trailer, or nothing.
    bool ReadStreamEnd(CopyObserver& events);
    // Past damage: the record of the block at `position` through the index.
    void ReadIndexed(std::int64_t position, BlockSlot& slot, std::int64_t& length);

    Handle handle_;
    const std::vector<std::uint8_t>* head_ = nullptr;  // a stream's header
    std::int64_t imageBytes_;
    bool targetWritten_;
    const ByteRanges* used_;
    bool usedMapDamaged_;
    DamageHandling handling_ = DamageHandling::Stop;
    std::int64_t sectorSize_ = 512;
    std::uint8_t* pack_ = nullptr;
    bool digestStored_ = false;
    ImageDigest stored_;
    ImageDigester digester_;
    std::int64_t fileAt_ = 0;  // after the records read so far; -1: unknown (seek first)
    RecordIndex index_;        // past damage only
    std::int64_t unpackedAt_ = 0;  // the source offset of the next block Unpacked sees
    std::int64_t damagedRecords_ = 0;
    std::int64_t damagedBytes_ = 0;
};

}  // namespace platix
