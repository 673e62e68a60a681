#include "copy/image_source.h"

#include "copy/image_format.h"

namespace platix {

bool ImageRecordSource::Begin(CopyObserver& events, CopyBuffers& buffers) {
    pack_ = buffers.PackBuffer.get();
    digestStored_ = ReadImageDigest(handle_, stored_);
    digester_.Reset();
    fileAt_ = kImageHeaderSize;
    if (SeekTo(handle_, kImageHeaderSize) == kImageHeaderSize) return true;
    events.Notify(copy_event::ImageSeekFailed{LastError()});
    return false;
}

bool ImageRecordSource::ReadBlock(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                                  std::int64_t& length) {
    BlockSlot slot;
    slot.Pack = pack_;
    slot.Data = data;
    if (!ReadStored(events, breaks, position, slot, length)) return false;
    Unpack(slot, length);
    return Unpacked(events, slot, length);
}

bool ImageRecordSource::End(CopyObserver& events) {
    if (!ImageEndsAfterLastBlock(events, handle_, fileAt_)) return false;
    if (!digestStored_) {
        if (!targetWritten_) events.Notify(copy_event::DigestChecked{DigestCheck::NotStored});
        return true;
    }
    if (digester_.Result() == stored_) {
        events.Notify(copy_event::DigestChecked{DigestCheck::Matches});
        return true;
    }
    events.Notify(copy_event::DigestChecked{targetWritten_ ? DigestCheck::WrittenDiffers : DigestCheck::ImageDamaged});
    return false;
}

bool ImageRecordSource::ReadStored(CopyObserver& events, ReadBreaks&, std::int64_t position, BlockSlot& slot,
                                   std::int64_t& length) {
    slot.Damaged = false;
    if (ReadStoredRecord(events, handle_, slot, length, imageBytes_ - position) != RecordOutcome::Restored)
        return false;
    fileAt_ += 8 + slot.PackLength;
    return true;
}

void ImageRecordSource::Unpack(BlockSlot& slot, std::int64_t length) const {
    slot.Damaged = !RestoreStoredRecord(slot, length);
}

bool ImageRecordSource::Unpacked(CopyObserver& events, const BlockSlot& slot, std::int64_t length) {
    if (slot.Damaged) {
        events.Notify(copy_event::ImageDamaged{ImageDamage::BadPayload});
        return false;
    }
    if (digestStored_) digester_.Add(slot.Data, length);
    return true;
}

}  // namespace platix
