// A compressed image: the header first, then one block record per block, written
// one after the other.
#pragma once

#include "catalogue/drive_table.h"
#include "copy/block_sink.h"
#include "device/device_io.h"

namespace platix {

class ImageRecordSink final : public BlockSink {
public:
    // `source` is described in the header. With `discardRecords` ("null.imgc") the
    // records are built but not written, and nothing is flushed.
    ImageRecordSink(Handle handle, const TDeviceTable& source, bool targetIsFile, bool discardRecords)
        : handle_(handle), source_(source), targetIsFile_(targetIsFile), discardRecords_(discardRecords) {}

    // Starts a fresh image at offset 0, also on a second job with the same handle,
    // and writes the header.
    bool Begin(CopyEvents& events, CopyBuffers& buffers) override;
    bool WriteBlock(CopyEvents& events, std::int64_t position, const std::uint8_t* data,
                    std::int64_t length) override;
    FlushResult Flush(CopyEvents& events, std::int64_t position, bool report) override;

    // A codec worker builds the record; the job's thread writes it.
    bool HasPack() const override { return true; }
    void Pack(BlockSlot& slot, std::int64_t length) const override;
    bool WritePacked(CopyEvents& events, std::int64_t position, const BlockSlot& slot, std::int64_t length) override;

private:
    // Writes one record after the ones before and starts its write-back.
    bool Put(CopyEvents& events, std::int64_t position, const std::uint8_t* record, std::int64_t recordLength);

    Handle handle_;
    const TDeviceTable& source_;
    bool targetIsFile_;
    bool discardRecords_;
    const std::uint8_t* zeros_ = nullptr;
    std::uint8_t* pack_ = nullptr;
    std::int64_t end_ = 0;  // file offset after the last record written
};

}  // namespace platix
