/*
 * Reads blocks by position and passes failures on to finer reading. ReadBlock tries one plain
 * read, unless a deferred rescue is skipping that stretch; a failed block goes to the rescue's
 * ReadPieces if deferred, else to the salvage, both using the retry handle. A code that means the
 * source is gone ends the read with false instead.
 */
#include "copy/raw_source.h"

#include <algorithm>
#include <cstring>

namespace platix {
UnbufferedRetryHandle::~UnbufferedRetryHandle() {
    if (handle_ != kInvalidHandle) CloseDevice(handle_);
}

Handle UnbufferedRetryHandle::Get(Handle fallback) {
    if (!tried_ && !path_.empty()) {
        // Set before the open, so a failed open is not repeated for each bad block.
        tried_ = true;
        handle_ = OpenDevice(path_, kGenericRead, kShareRead | kShareWrite, kOpenExisting, kFileFlagNoBuffering);
    }
    return handle_ != kInvalidHandle ? handle_ : fallback;
}

bool RawSource::ReadBlock(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                          std::int64_t& length) {
    const std::int64_t blockSize = length;
    const std::int64_t available = std::clamp<std::int64_t>(sourceBytes_ - position, 0, blockSize);
    // With 1000 source bytes, a 1024-byte block at 512 has 488 available and its last 536 bytes
    // are zeroed.
    if (available < blockSize) std::memset(data + available, 0, static_cast<std::size_t>(blockSize - available));
    const bool deferred = rescue_ != nullptr && rescue_->Deferred();
    if (deferred && rescue_->Skipping(position))
        return rescue_->ReadPieces(events, breaks, RetryHandle(), position, data, available);
    if (SeekTo(handle_, position) != position) {
        // Taken before Notify, whose observers could replace the code.
        const std::uint32_t code = LastError();
        events.Notify(copy_event::SourceSeekFailed{position, code});
        if (IsSourceGoneCode(code)) {
            events.Notify(copy_event::SourceGone{});
            return false;
        }
    } else if (ReadDevice(handle_, data, available) == available) {
        if (deferred) rescue_->ReadWell();
        return true;
    } else {
        const std::uint32_t code = LastError();
        if (IsSourceGoneCode(code)) {
            events.Notify(copy_event::ReadFailed{position, sectorSize_ > 0 ? position / sectorSize_ : 0, code});
            events.Notify(copy_event::SourceGone{});
            return false;
        }
    }
    if (deferred) return rescue_->ReadPieces(events, breaks, RetryHandle(), position, data, available);
    salvage_.UseHandle(RetryHandle());
    return salvage_.Recover(events, breaks, position, data, available);
}

}  // namespace platix
