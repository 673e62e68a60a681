#include "copy/image_source.h"

#include "copy/image_format.h"

namespace platix {

bool ImageRecordSource::Begin(CopyEvents& events, CopyBuffers& buffers) {
    pack_ = buffers.PackBuffer.get();
    if (SeekTo(handle_, kImageHeaderSize) == kImageHeaderSize) return true;
    events.ImageSeekFailed(LastError());
    return false;
}

bool ImageRecordSource::ReadBlock(CopyEvents& events, std::int64_t position, std::uint8_t* data,
                                  std::int64_t& length) {
    return ReadBlockRecord(events, handle_, pack_, data, length, imageBytes_ - position) == RecordOutcome::Restored;
}

bool ImageRecordSource::ReadStored(CopyEvents& events, std::int64_t position, BlockSlot& slot,
                                   std::int64_t& length) {
    slot.Damaged = false;
    return ReadStoredRecord(events, handle_, slot, length, imageBytes_ - position) == RecordOutcome::Restored;
}

void ImageRecordSource::Unpack(BlockSlot& slot, std::int64_t length) const {
    slot.Damaged = !RestoreStoredRecord(slot, length);
}

bool ImageRecordSource::Unpacked(CopyEvents& events, const BlockSlot& slot) {
    if (!slot.Damaged) return true;
    events.ImageDamaged(ImageDamage::BadPayload);
    return false;
}

bool ImageRecordSource::End(CopyEvents& events) { return ImageEndsAfterLastBlock(events, handle_); }

}  // namespace platix
