// A compressed image: the header first, then one block record per block, written
// one after the other.
#pragma once

#include "base/byte_ranges.h"
#include "image/block_codec.h"
#include "copy/block_sink.h"
#include "image/image_digest.h"
#include "image/record_index.h"
#include "device/device_io.h"
#include "device/identify_data.h"

namespace platix {

class ImageRecordSink final : public BlockSink {
public:
    // The header describes the source by its `identity`. With `discardRecords` ("null.imgc") the
    // records are built but not written, and nothing is flushed. Blocks are
    // compressed at `level`. With `used` (a used-blocks job; it outlives the sink)
    // free blocks become zero runs, and a finished image notes in its header that
    // free space was left out and keeps the map after its last record.
    ImageRecordSink(Handle handle, const TIdentifyDeviceData& identity, bool targetIsFile, bool discardRecords,
                    CompressionLevel level = CompressionLevel::Exact, const ByteRanges* used = nullptr)
        : handle_(handle),
          identity_(identity),
          targetIsFile_(targetIsFile),
          discardRecords_(discardRecords),
          level_(level),
          used_(used) {}

    // The target is a pipe (standard output): written in order, never positioned.
    // The header notes it, and what a file image's header gets at the end of a job
    // goes into the trailer after the last section (stream_trailer.h).
    void WriteToStream() { streamed_ = true; }

    // Starts a fresh image at offset 0, also on a second job with the same handle,
    // and writes the header.
    bool Begin(CopyObserver& events, CopyBuffers& buffers) override;
    bool WriteBlock(CopyObserver& events, std::int64_t position, const std::uint8_t* data,
                    std::int64_t length) override;
    // Writes the used map and the record index after the last record, and stores
    // the used-blocks note, the digest of the blocks and the index's offset in the
    // header.
    bool Finish(CopyObserver& events, std::int64_t position) override;
    FlushResult Flush(CopyObserver& events, std::int64_t position, bool report) override;

    // A codec worker builds the record; the job's thread writes it.
    bool HasPack() const override { return true; }
    void Pack(BlockSlot& slot, std::int64_t length) const override;
    bool WritePacked(CopyObserver& events, std::int64_t position, const BlockSlot& slot, std::int64_t length) override;

private:
    // Adds the block to the digest and the index, writes its record after the ones
    // before and starts the record's write-back. `data` null: a free block of zeros.
    bool Put(CopyObserver& events, std::int64_t position, const std::uint8_t* data, std::int64_t length,
             const std::uint8_t* record, std::int64_t recordLength, std::uint64_t hash);
    // The map section and the note; `sectionsEnd` is moved past the section. The
    // system error code (0 = success).
    std::uint32_t WriteUsedMap(std::int64_t& sectionsEnd);
    // The sections and the trailer of a streamed image, in one write.
    std::uint32_t WriteStreamEnd();

    Handle handle_;
    const TIdentifyDeviceData identity_;
    bool targetIsFile_;
    bool discardRecords_;
    bool streamed_ = false;
    CompressionLevel level_;
    const ByteRanges* used_;
    std::int64_t bytesImaged_ = 0;  // of the blocks that were read, not free
    std::uint8_t* pack_ = nullptr;
    ImageDigester digester_;
    IndexBuilder index_;
    std::int64_t end_ = 0;  // file offset after the last record written
};

}  // namespace platix
