#include "copy/image_sink.h"

#include <cstring>

#include "copy/image_format.h"
#include "copy/raw_sink.h"

namespace platix {

bool ImageRecordSink::Begin(CopyObserver& events, CopyBuffers& buffers) {
    pack_ = buffers.PackBuffer.get();
    digester_.Reset();
    index_.Reset();
    std::uint32_t code = kErrorSuccess;
    if (SeekTo(handle_, 0) != 0)
        code = LastError();
    else if (!TruncateDevice(handle_))
        code = LastError();
    else
        code = WriteImageHeader(handle_, identity_);
    end_ = kImageHeaderSize;
    if (code == kErrorSuccess) return true;
    events.Notify(copy_event::TargetFailed{TargetStep::ImageStart, 0, code, targetIsFile_});
    return false;
}

bool ImageRecordSink::WriteBlock(CopyObserver& events, std::int64_t position, const std::uint8_t* data,
                                 std::int64_t length) {
    const std::int64_t recordLength = EncodeBlockRecord(data, length, pack_, level_);
    return Put(events, position, data, length, pack_, recordLength, BlockHash(data, length));
}

void ImageRecordSink::Pack(BlockSlot& slot, std::int64_t length) const {
    slot.PackLength = EncodeBlockRecord(slot.Data, length, slot.Pack, level_);
    slot.Hash = BlockHash(slot.Data, length);
}

bool ImageRecordSink::WritePacked(CopyObserver& events, std::int64_t position, const BlockSlot& slot,
                                  std::int64_t length) {
    return Put(events, position, slot.Data, length, slot.Pack, slot.PackLength, slot.Hash);
}

bool ImageRecordSink::Put(CopyObserver& events, std::int64_t position, const std::uint8_t* data, std::int64_t length,
                          const std::uint8_t* record, std::int64_t recordLength, std::uint64_t hash) {
    if (discardRecords_) return true;
    digester_.Add(data, length);
    if (WriteDevice(handle_, record, recordLength) != recordLength) {
        events.Notify(copy_event::TargetFailed{TargetStep::Write, position, LastError(), targetIsFile_});
        return false;
    }
    StartWriteBack(handle_, end_, recordLength);
    index_.Add(position, end_, length, recordLength, hash, std::memcmp(record, "omg!", 4) == 0);
    end_ += recordLength;
    return true;
}

bool ImageRecordSink::Finish(CopyObserver& events, std::int64_t position) {
    if (discardRecords_) return true;
    // The digest area is written whole, so the index's offset beside it comes after it.
    std::uint32_t code = WriteImageDigest(handle_, digester_.Result());
    if (code == kErrorSuccess && !index_.Records().empty()) code = WriteRecordIndex(handle_, end_, index_.Records());
    if (code == kErrorSuccess) return true;
    events.Notify(copy_event::TargetFailed{TargetStep::Write, position, code, targetIsFile_});
    return false;
}

BlockSink::FlushResult ImageRecordSink::Flush(CopyObserver& events, std::int64_t position, bool report) {
    if (discardRecords_) return FlushResult::NothingToFlush;
    return FlushTarget(events, handle_, position, report, targetIsFile_);
}

}  // namespace platix
