// The block records of a compressed image, read in sequence from after its header.
#pragma once

#include "copy/block_source.h"
#include "device/device_io.h"

namespace platix {

class ImageRecordSource final : public BlockSource {
public:
    // `imageBytes`: the logical size the image's header announces.
    ImageRecordSource(Handle handle, std::int64_t imageBytes) : handle_(handle), imageBytes_(imageBytes) {}

    // Skips the header.
    bool Begin(CopyEvents& events, CopyBuffers& buffers) override;
    // Each record decides its block's length; an image that ends early or is
    // damaged ends the job.
    bool ReadBlock(CopyEvents& events, std::int64_t position, std::uint8_t* data, std::int64_t& length) override;
    // Records beyond the size the header announces mean a damaged header: the
    // restored disk would silently lack their data.
    bool End(CopyEvents& events) override;

    // Reads a record as it is stored; a codec worker restores it.
    bool ReadStored(CopyEvents& events, std::int64_t position, BlockSlot& slot, std::int64_t& length) override;
    bool HasUnpack() const override { return true; }
    void Unpack(BlockSlot& slot, std::int64_t length) const override;
    bool Unpacked(CopyEvents& events, const BlockSlot& slot) override;

private:
    Handle handle_;
    std::int64_t imageBytes_;
    std::uint8_t* pack_ = nullptr;
};

}  // namespace platix
