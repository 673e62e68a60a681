// Raw data read in order from a pipe (standard input): a stream has no size of
// its own, so the user gives it, and one that ends before it or goes on past it
// ends the job as damaged.
#pragma once

#include <cstdint>
#include <vector>

#include "copy/block_source.h"
#include "device/device_io.h"

namespace platix {

class StreamSource final : public BlockSource {
public:
    // `head`: the bytes already read from the stream to see what it holds (it
    // outlives the source); they come first. `bytes`: what the stream holds.
    StreamSource(Handle handle, const std::vector<std::uint8_t>& head, std::int64_t bytes)
        : handle_(handle), head_(head), bytes_(bytes) {}

    bool Begin(CopyObserver& events, CopyBuffers& buffers) override;
    bool ReadBlock(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                   std::int64_t& length) override;
    // The stream must end where the size says.
    bool End(CopyObserver& events) override;

private:
    Handle handle_;
    const std::vector<std::uint8_t>& head_;
    std::int64_t bytes_;
    std::int64_t headUsed_ = 0;
};

}  // namespace platix
