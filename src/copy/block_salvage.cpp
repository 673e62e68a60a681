#include "copy/block_salvage.h"

#include <algorithm>
#include <cstring>

#include "image/copy_buffers.h"
#include "copy/rescue_passes.h"

namespace platix {
BlockSalvage::BlockSalvage(Handle handle, std::int64_t sectorSize)
    : handle_(handle), sectorSize_(sectorSize), step_(sectorSize > 0 ? sectorSize : 512) {}

BlockSalvage::Attempt BlockSalvage::ReadAt(std::int64_t position, std::uint8_t* data, std::int64_t count) {
    if (SeekTo(handle_, position) != position) return {false, Step::Seek, LastError()};
    if (ReadDevice(handle_, data, count) != count) return {false, Step::Read, LastError()};
    return {};
}

void BlockSalvage::ReportGone(CopyObserver& events, std::int64_t position, const Attempt& attempt) const {
    if (attempt.step == Step::Seek)
        events.Notify(copy_event::SourceSeekFailed{position, attempt.code});
    else
        events.Notify(copy_event::ReadFailed{position, sectorSize_ > 0 ? position / sectorSize_ : 0, attempt.code});
    events.Notify(copy_event::SourceGone{});
}

void BlockSalvage::Lost(std::int64_t position, std::int64_t bytes, std::uint32_t code) {
    if (!runs_.empty()) {
        Run& last = runs_.back();
        if (last.position + last.bytes == position) {
            last.bytes += bytes;
            ++last.sectors;
            return;
        }
    }
    runs_.push_back(Run{position, bytes, 1, code});
}

bool BlockSalvage::GivenUp(CopyObserver& events, std::int64_t position, std::uint8_t* data, std::int64_t bytes) {
    if (rescue_ == nullptr || !rescue_->LimitReached(events)) return false;
    std::memset(data, 0, static_cast<std::size_t>(bytes));
    events.Notify(copy_event::AreaMarked{position, bytes, AreaStatus::NonTried, 0});
    return true;
}

void BlockSalvage::CountError(CopyObserver& events) {
    if (rescue_) rescue_->CountError(events);
}

bool BlockSalvage::RecoverPiece(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                                std::int64_t length) {
    for (std::int64_t offset = 0; offset < length; offset += step_) {
        if (GivenUp(events, position + offset, data + offset, length - offset)) return true;
        if (breaks.TakeBreak()) return false;
        const std::int64_t count = std::min(step_, length - offset);
        const Attempt attempt = ReadAt(position + offset, data + offset, count);
        if (attempt.ok) continue;
        if (IsSourceGoneCode(attempt.code)) {
            ReportGone(events, position + offset, attempt);
            return false;
        }
        std::memset(data + offset, 0, static_cast<std::size_t>(count));
        Lost(position + offset, count, attempt.code);
        CountError(events);
    }
    return true;
}

bool BlockSalvage::Recover(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                           std::int64_t length) {
    // Runs alternate with readable sectors, so a block holds at most this many.
    if (runs_.capacity() == 0) runs_.reserve(static_cast<std::size_t>(kMaxBlockSize / step_ / 2 + 1));
    runs_.clear();
    for (std::int64_t offset = 0; offset < length; offset += kSalvagePieceSize) {
        if (GivenUp(events, position + offset, data + offset, length - offset)) break;
        if (breaks.TakeBreak()) return false;
        const std::int64_t count = std::min(kSalvagePieceSize, length - offset);
        const Attempt attempt = ReadAt(position + offset, data + offset, count);
        if (attempt.ok) continue;
        if (IsSourceGoneCode(attempt.code)) {
            ReportGone(events, position + offset, attempt);
            return false;
        }
        CountError(events);
        if (!RecoverPiece(events, breaks, position + offset, data + offset, count)) return false;
    }
    for (const Run& run : runs_) {
        if (run.code != kErrorSuccess)
            events.Notify(copy_event::ReadFailed{run.position, sectorSize_ > 0 ? run.position / sectorSize_ : 0, run.code});
        events.Notify(copy_event::SectorsZeroed{run.position, run.bytes, run.sectors});
    }
    return true;
}

}  // namespace platix
