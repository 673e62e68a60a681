// Raw data written in order to a pipe (standard output): every byte of the
// source, free space as zeros, nothing positioned and nothing to flush.
#pragma once

#include <cstdint>
#include <vector>

#include "copy/block_sink.h"
#include "device/device_io.h"

namespace platix {

class StreamSink final : public BlockSink {
public:
    explicit StreamSink(Handle handle) : handle_(handle) {}

    bool WriteBlock(CopyObserver& events, std::int64_t position, const std::uint8_t* data,
                    std::int64_t length) override;
    bool WritePacked(CopyObserver& events, std::int64_t position, const BlockSlot& slot, std::int64_t length) override;

private:
    Handle handle_;
    std::vector<std::uint8_t> zeros_;  // made at the first free block
};

}  // namespace platix
