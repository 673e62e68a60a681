/*
 * Writes a compressed image: header, block records back to back, then the closing sections.
 * WriteBlock encodes and stores in one call, while Pack and WritePacked split the two; both ways
 * end in Put, which keeps digest, index and end offset in step with the records. Begin must come
 * first, since it sets the encode buffer and clears that state, and Finish last, since it stores
 * the results, in a file's header or a stream's trailer.
 */
#include "copy/image_sink.h"

#include <cstring>

#include "image/image_format.h"
#include "image/image_used_map.h"
#include "copy/raw_sink.h"
#include "image/stream_trailer.h"

namespace platix {

bool ImageRecordSink::Begin(CopyObserver& events, CopyBuffers& buffers) {
    pack_ = buffers.PackBuffer.get();
    digester_.Reset();
    bytesImaged_ = 0;
    index_.Reset();
    std::uint32_t code = kErrorSuccess;
    // A stream can be neither positioned nor cut. A file is emptied first, so that a shorter
    // second image keeps no tail of a longer one before it.
    if (streamed_)
        code = WriteImageHeader(handle_, identity_, true);
    else if (SeekTo(handle_, 0) != 0)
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

// Touches only the slot and reads level_: the digest and the index depend on the order of the
// blocks and wait for WritePacked.
void ImageRecordSink::Pack(BlockSlot& slot, std::int64_t length) const {
    if (slot.Free) {
        slot.PackLength = EncodeZeroRecord(length, slot.Pack);
        slot.Hash = ZeroBlockHash(length);
    } else {
        slot.PackLength = EncodeBlockRecord(slot.Data, length, slot.Pack, level_);
        slot.Hash = BlockHash(slot.Data, length);
    }
}

bool ImageRecordSink::WritePacked(CopyObserver& events, std::int64_t position, const BlockSlot& slot,
                                  std::int64_t length) {
    return Put(events, position, slot.Free ? nullptr : slot.Data, length, slot.Pack, slot.PackLength, slot.Hash);
}

bool ImageRecordSink::Put(CopyObserver& events, std::int64_t position, const std::uint8_t* data, std::int64_t length,
                          const std::uint8_t* record, std::int64_t recordLength, std::uint64_t hash) {
    // Left before any counting: digest, index and end offset stay as Begin set them, and Finish
    // stores none of them.
    if (discardRecords_) return true;
    // The digest takes free blocks as zeros and so covers the whole logical disk, while
    // bytesImaged_ leaves them out: 4096 bytes read and 4096 free give 8192 digested and 4096
    // counted.
    if (data != nullptr) {
        digester_.Add(data, length);
        bytesImaged_ += length;
    } else {
        digester_.AddZeros(length);
    }
    if (WriteDevice(handle_, record, recordLength) != recordLength) {
        events.Notify(copy_event::TargetFailed{TargetStep::Write, position, LastError(), targetIsFile_});
        return false;
    }
    if (!streamed_) StartWriteBack(handle_, end_, recordLength);
    // Added before end_ moves, because the entry needs the record's own start: with end_ at 5000
    // and a record of 300 bytes the entry says 5000, and the next record goes to 5300.
    index_.Add(position, end_, length, recordLength, hash, std::memcmp(record, "omg!", 4) == 0);
    end_ += recordLength;
    return true;
}

bool ImageRecordSink::Finish(CopyObserver& events, std::int64_t position) {
    if (discardRecords_) return true;
    // The used map comes right after the records, the index last in the file. The
    // digest area is written whole, so the index's offset beside it comes after it.
    if (streamed_) {
        const std::uint32_t code = WriteStreamEnd();
        if (code == kErrorSuccess) return true;
        events.Notify(copy_event::TargetFailed{TargetStep::Write, position, code, targetIsFile_});
        return false;
    }
    // Without a map the index follows the records directly. WriteUsedMap moves this offset:
    // records ending at 10000 and a map of 300 bytes put the index at 10300.
    std::int64_t sectionsEnd = end_;
    std::uint32_t code = used_ ? WriteUsedMap(sectionsEnd) : kErrorSuccess;
    if (code == kErrorSuccess) code = WriteImageDigest(handle_, digester_.Result());
    if (code == kErrorSuccess && !index_.Records().empty())
        code = WriteRecordIndex(handle_, sectionsEnd, index_.Records());
    if (code == kErrorSuccess) return true;
    events.Notify(copy_event::TargetFailed{TargetStep::Write, position, code, targetIsFile_});
    return false;
}

std::uint32_t ImageRecordSink::WriteUsedMap(std::int64_t& sectionsEnd) {
    // The records end where the section begins: readers of records stop before it.
    const std::vector<std::uint8_t> section = EncodeUsedMapSection(*used_);
    const auto length = static_cast<std::int64_t>(section.size());
    if (SeekTo(handle_, end_) != end_) return LastError();
    if (WriteDevice(handle_, section.data(), length) != length) {
        const std::uint32_t code = LastError();
        // A short write may leave no error code behind, and Finish would take 0 for success.
        return code != kErrorSuccess ? code : kErrorGenFailure;
    }
    sectionsEnd = end_ + length;
    return WriteUsedBlocksNote(handle_, UsedBlocksNote{bytesImaged_, end_, length});
}

std::uint32_t ImageRecordSink::WriteStreamEnd() {
    std::vector<std::uint8_t> tail;
    StreamTrailer trailer;
    trailer.HasDigest = true;
    trailer.Digest = digester_.Result();
    if (used_) {
        const std::vector<std::uint8_t> section = EncodeUsedMapSection(*used_);
        trailer.HasUsedNote = true;
        trailer.Used = UsedBlocksNote{bytesImaged_, end_, static_cast<std::int64_t>(section.size())};
        tail.insert(tail.end(), section.begin(), section.end());
    }
    if (!index_.Records().empty()) {
        const std::vector<std::uint8_t> index = EncodeRecordIndex(index_.Records());
        // Offsets are counted as if the tail were already in the stream: after records ending at
        // 10000, a map of 300 and an index of 500 bytes give 10300 here and 10800 for the trailer.
        trailer.IndexOffset = end_ + static_cast<std::int64_t>(tail.size());
        tail.insert(tail.end(), index.begin(), index.end());
    }
    trailer.TrailerAt = end_ + static_cast<std::int64_t>(tail.size());
    const std::size_t at = tail.size();
    tail.resize(at + kStreamTrailerSize);
    EncodeStreamTrailer(trailer, tail.data() + at);
    const auto length = static_cast<std::int64_t>(tail.size());
    if (WriteDevice(handle_, tail.data(), length) == length) return kErrorSuccess;
    const std::uint32_t code = LastError();
    return code != kErrorSuccess ? code : kErrorGenFailure;
}

BlockSink::FlushResult ImageRecordSink::Flush(CopyObserver& events, std::int64_t position, bool report) {
    // A pipe holds nothing to flush: the reader has what was written.
    if (discardRecords_ || streamed_) return FlushResult::NothingToFlush;
    return FlushTarget(events, handle_, position, report, targetIsFile_);
}

}  // namespace platix
