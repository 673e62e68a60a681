#include "copy/image_source.h"

#include <algorithm>
#include <cstring>

#include "copy/image_record_events.h"
#include "image/block_codec.h"
#include "image/copy_buffers.h"
#include "image/image_format.h"
#include "image/stream_trailer.h"

namespace platix {
namespace {

std::int64_t LoadSigned(const std::vector<std::uint8_t>& bytes, std::int64_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[static_cast<std::size_t>(at + i)];
    return static_cast<std::int64_t>(v);
}

}  // namespace

bool ImageRecordSource::Begin(CopyObserver& events, CopyBuffers& buffers) {
    pack_ = buffers.PackBuffer.get();
    if (head_ != nullptr) {
        digestStored_ = DecodeDigestArea(head_->data() + kDigestAt, stored_);
        digester_.Reset();
        fileAt_ = kImageHeaderSize;
        unpackedAt_ = 0;
        return true;
    }
    digestStored_ = ReadImageDigest(handle_, stored_);
    digester_.Reset();
    fileAt_ = kImageHeaderSize;
    unpackedAt_ = 0;
    damagedRecords_ = 0;
    damagedBytes_ = 0;
    if (usedMapDamaged_ && targetWritten_) events.Notify(copy_event::UsedMapDamaged{});
    if (handling_ != DamageHandling::Stop) {
        index_ = LoadRecordIndex(handle_, imageBytes_);
        if (index_.Origin == IndexOrigin::Rebuilt) events.Notify(copy_event::RecordIndexDamaged{});
        if (index_.Cut) events.Notify(copy_event::ImageDamaged{ImageDamage::RecordsCut});
    }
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
    slot.Free = false;  // this path hands on the block's bytes, zeros included
    Unpack(slot, length);
    return Unpacked(events, slot, length);
}

bool ImageRecordSource::End(CopyObserver& events) {
    if (head_ != nullptr) {
        if (!ReadStreamEnd(events)) return false;
    } else if (handling_ == DamageHandling::Stop) {
        if (!NotifyImageEnd(events, handle_, fileAt_)) return false;
    } else if (index_.RecordsEnd >= 0) {
        // A walk that stopped early has named what follows as damaged already.
        if (SeekTo(handle_, index_.RecordsEnd) != index_.RecordsEnd ||
            !NotifyImageEnd(events, handle_, index_.RecordsEnd))
            return false;
    }
    const bool damaged = damagedRecords_ > 0;
    if (handling_ == DamageHandling::Name && damaged)
        events.Notify(copy_event::DamageFound{damagedRecords_, damagedBytes_});
    // What was salvaged differs from what was imaged: the damage is named already.
    if (handling_ == DamageHandling::Salvage && damaged) return true;
    const bool indexDamaged = handling_ == DamageHandling::Name && index_.Origin == IndexOrigin::Rebuilt;
    if (!digestStored_) {
        if (!targetWritten_) events.Notify(copy_event::DigestChecked{DigestCheck::NotStored});
        return !damaged && !indexDamaged;
    }
    if (digester_.Result() == stored_) {
        events.Notify(copy_event::DigestChecked{DigestCheck::Matches});
        return !damaged && !indexDamaged;
    }
    events.Notify(copy_event::DigestChecked{targetWritten_ ? DigestCheck::WrittenDiffers : DigestCheck::ImageDamaged});
    return false;
}

bool ImageRecordSource::ReadStored(CopyObserver& events, ReadBreaks&, std::int64_t position, BlockSlot& slot,
                                   std::int64_t& length) {
    slot.Damaged = false;
    slot.Free = false;
    slot.Salvaged = RecordDamage::None;
    if (handling_ != DamageHandling::Stop) {
        ReadIndexed(position, slot, length);
    } else if (head_ != nullptr) {
        const RecordOutcome outcome = ReadStoredRecord(handle_, slot, length, imageBytes_ - position);
        if (outcome == RecordOutcome::EndOfImage || outcome == RecordOutcome::PayloadCut) {
            // A stream that ends inside the image was cut (its writer is gone): said so
            // instead of the end or the cut of a file.
            events.Notify(copy_event::ImageDamaged{ImageDamage::StreamCut});
            return false;
        }
        if (!NotifyRecordOutcome(events, outcome)) return false;
        fileAt_ += 8 + slot.PackLength;
    } else {
        if (!NotifyRecordOutcome(events, ReadStoredRecord(handle_, slot, length, imageBytes_ - position)))
            return false;
        fileAt_ += 8 + slot.PackLength;
    }
    // Only a zero run the map leaves out entirely is free: a used block of zeros is data.
    slot.Free = used_ != nullptr && slot.Salvaged == RecordDamage::None && slot.StoredAsZeros &&
                !used_->Overlaps(position, length);
    return true;
}

bool ImageRecordSource::ReadStreamEnd(CopyObserver& events) {
    // Read to the end, keeping the last bytes: the trailer ends a streamed image.
    constexpr std::int64_t kPiece = 65536;
    std::vector<std::uint8_t> piece(kPiece);
    std::uint8_t last[kStreamTrailerSize] = {};
    std::int64_t tail = 0;
    for (;;) {
        const std::int64_t n = ReadDevice(handle_, piece.data(), kPiece);
        if (n < 0 || (n < kPiece && LastError() != kErrorSuccess)) {
            events.Notify(copy_event::ImageDamaged{ImageDamage::StreamCut});
            return false;
        }
        if (n >= kStreamTrailerSize) {
            std::memcpy(last, piece.data() + n - kStreamTrailerSize, kStreamTrailerSize);
        } else if (n > 0) {
            std::memmove(last, last + n, static_cast<std::size_t>(kStreamTrailerSize - n));
            std::memcpy(last + kStreamTrailerSize - n, piece.data(), static_cast<std::size_t>(n));
        }
        tail += n;
        if (n < kPiece) break;
    }
    if (HeaderMarksStreamed(head_->data())) {
        StreamTrailer trailer;
        if (tail < kStreamTrailerSize || !DecodeStreamTrailer(last, trailer) ||
            trailer.TrailerAt != fileAt_ + tail - kStreamTrailerSize) {
            events.Notify(copy_event::ImageDamaged{ImageDamage::StreamTrailer});
            return false;
        }
        digestStored_ = trailer.HasDigest;
        stored_ = trailer.Digest;
        return true;
    }
    // A file image sent through a pipe: its digest is in the header; what follows
    // the records must be the sections the header names.
    if (tail == 0 || LoadSigned(*head_, kIndexOffsetAt) == fileAt_ || LoadSigned(*head_, kUsedNoteAt + 24) == fileAt_)
        return true;
    events.Notify(copy_event::ImageDamaged{ImageDamage::BadRecordHeader});
    return false;
}

void ImageRecordSource::ReadIndexed(std::int64_t position, BlockSlot& slot, std::int64_t& length) {
    const std::int64_t k = index_.Find(position);
    if (k < 0) {
        // No record is known here (a walk stopped at a damaged header): the block the
        // loop asks for is lost, up to the size a block can have.
        length = std::clamp<std::int64_t>(length, 1, std::min(kMaxBlockSize, imageBytes_ - position));
        slot.Salvaged = RecordDamage::Unreadable;
        return;
    }
    const IndexedRecord& r = index_.Records[static_cast<std::size_t>(k)];
    length = r.SourceEnd() - position;
    slot.Hash = r.Hash;
    if (r.SourceAt != position) {  // not a block boundary of the image: only its own loop reads so
        slot.Salvaged = RecordDamage::Unreadable;
        return;
    }
    // Past damage the damaged record is named by its range, not by what its reader found.
    std::int64_t stored = 0;
    const bool found = (fileAt_ == r.FileAt || SeekTo(handle_, r.FileAt) == r.FileAt) &&
                       ReadStoredRecord(handle_, slot, stored, r.BlockLength) == RecordOutcome::Restored;
    fileAt_ = found ? r.FileAt + 8 + slot.PackLength : -1;
    if (!found || stored != r.BlockLength || 8 + slot.PackLength != r.RecordLength || slot.StoredAsZeros != r.Zeros)
        slot.Salvaged = RecordDamage::Unreadable;
}

void ImageRecordSource::Unpack(BlockSlot& slot, std::int64_t length) const {
    if (slot.Free) return;
    if (handling_ == DamageHandling::Stop) {
        slot.Damaged = !RestoreStoredRecord(slot, length);
        return;
    }
    const auto size = static_cast<std::size_t>(length);
    if (slot.Salvaged == RecordDamage::Unreadable) {
        std::memset(slot.Data, 0, size);
        return;
    }
    if (!RestoreStoredRecord(slot, length)) {
        // Decoded once more over zeros: what it produces before it fails stays.
        std::memset(slot.Data, 0, size);
        DecompressBlock(slot.Pack, slot.PackLength, slot.Data, length);
        slot.Salvaged = RecordDamage::DoesNotDecode;
        return;
    }
    if (index_.Hashed() && BlockHash(slot.Data, length) != slot.Hash) slot.Salvaged = RecordDamage::WrongBytes;
}

bool ImageRecordSource::Unpacked(CopyObserver& events, const BlockSlot& slot, std::int64_t length) {
    if (slot.Damaged) {
        events.Notify(copy_event::ImageDamaged{ImageDamage::BadPayload});
        return false;
    }
    const std::int64_t position = unpackedAt_;
    unpackedAt_ += length;
    if (slot.Salvaged != RecordDamage::None) {
        ++damagedRecords_;
        damagedBytes_ += length;
        const RecordFault fault =
            slot.Salvaged == RecordDamage::WrongBytes ? RecordFault::WrongBytes : RecordFault::DoesNotDecode;
        const bool salvaged = handling_ == DamageHandling::Salvage;
        const std::int64_t sector = sectorSize_ > 0 ? sectorSize_ : 512;
        events.Notify(copy_event::RecordDamaged{position, position / sector, length, fault, salvaged});
        if (salvaged) events.Notify(copy_event::SectorsZeroed{position, length, (length + sector - 1) / sector});
    }
    // A stream's digest comes in its trailer, after the blocks.
    if (digestStored_ || head_ != nullptr) {
        if (slot.Free)
            digester_.AddZeros(length);
        else
            digester_.Add(slot.Data, length);
    }
    return true;
}

}  // namespace platix
