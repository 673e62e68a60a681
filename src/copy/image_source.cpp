#include "copy/image_source.h"

#include "copy/image_format.h"

namespace platix {

bool ImageRecordSource::Begin(CopyEvents& events, CopyBuffers& buffers) {
    pack_ = buffers.PackBuffer.get();
    digestStored_ = ReadImageDigest(handle_, stored_);
    digester_.Reset();
    if (SeekTo(handle_, kImageHeaderSize) == kImageHeaderSize) return true;
    events.ImageSeekFailed(LastError());
    return false;
}

bool ImageRecordSource::ReadBlock(CopyEvents& events, ReadBreaks&, std::int64_t position, std::uint8_t* data,
                                  std::int64_t& length) {
    if (ReadBlockRecord(events, handle_, pack_, data, length, imageBytes_ - position) != RecordOutcome::Restored)
        return false;
    if (digestStored_) digester_.Add(data, length);
    return true;
}

bool ImageRecordSource::End(CopyEvents& events) {
    if (!ImageEndsAfterLastBlock(events, handle_)) return false;
    if (!digestStored_) {
        if (!targetWritten_) events.DigestChecked(DigestCheck::NotStored);
        return true;
    }
    if (digester_.Result() == stored_) {
        events.DigestChecked(DigestCheck::Matches);
        return true;
    }
    events.DigestChecked(targetWritten_ ? DigestCheck::WrittenDiffers : DigestCheck::ImageDamaged);
    return false;
}

bool ImageRecordSource::ReadStored(CopyEvents& events, ReadBreaks&, std::int64_t position, BlockSlot& slot,
                                   std::int64_t& length) {
    slot.Damaged = false;
    return ReadStoredRecord(events, handle_, slot, length, imageBytes_ - position) == RecordOutcome::Restored;
}

void ImageRecordSource::Unpack(BlockSlot& slot, std::int64_t length) const {
    slot.Damaged = !RestoreStoredRecord(slot, length);
}

bool ImageRecordSource::Unpacked(CopyEvents& events, const BlockSlot& slot, std::int64_t length) {
    if (slot.Damaged) {
        events.ImageDamaged(ImageDamage::BadPayload);
        return false;
    }
    if (digestStored_) digester_.Add(slot.Data, length);
    return true;
}

}  // namespace platix
