/*
 * Writes each block at its own source offset on a device or in a raw file. Data and written zeros
 * go through WriteAt, which cuts at limit_, seeks and writes. end_ holds the furthest end reached,
 * skipped blocks included, and Flush uses it to give a file with holes its full length, so Flush
 * must come after the last block.
 */
#include "copy/raw_sink.h"

#include <algorithm>
#include <cstring>

#include "base/byte_access.h"

namespace platix {

bool RawSink::Begin(CopyObserver&, CopyBuffers&) {
    end_ = 0;
    return true;
}

bool RawSink::WriteBlock(CopyObserver& events, std::int64_t position, const std::uint8_t* data,
                         std::int64_t length) {
    // Longer blocks are written whole, without a search for holes.
    if (!leaveHoles_ || length > kMaxBlockSize) {
        if (!WriteAt(events, position, position, data, length)) return false;
    } else {
        // Only the runs of pieces holding data are written; zero pieces stay holes.
        auto piece = [&](std::int64_t at) { return std::min(kHolePiece, length - at); };
        auto zero = [&](std::int64_t at) {
            return bytes::IsAllZero(data + at, static_cast<std::size_t>(piece(at)));
        };
        // For the pieces zero, data, data, zero the first loop moves at to the second piece, the
        // next moves end to the fourth, and one write covers the two between. The last zero piece
        // then brings at to length, with nothing left to write.
        std::int64_t at = 0;
        while (at < length) {
            while (at < length && zero(at)) at += piece(at);
            std::int64_t end = at;
            while (end < length && !zero(end)) end += piece(end);
            if (end > at && !WriteAt(events, position, position + at, data + at, end - at)) return false;
            at = end;
        }
    }
    end_ = std::max(end_, position + length);  // a later rescue pass writes behind it
    return true;
}

bool RawSink::WritePacked(CopyObserver& events, std::int64_t position, const BlockSlot& slot, std::int64_t length) {
    // On a device, skipped free space keeps its old contents. end_ moves all the same, as Flush
    // needs it for files with holes.
    if (slot.Free && (leaveHoles_ || (!targetIsFile_ && !zeroFree_))) {
        end_ = std::max(end_, position + length);
        return true;
    }
    if (slot.Free || (slot.StoredAsZeros && !targetIsFile_)) return WriteZeros(events, position, length);
    return WriteBlock(events, position, slot.Data, length);
}

bool RawSink::WriteZeros(CopyObserver& events, std::int64_t position, std::int64_t length) {
    end_ = std::max(end_, position + length);
    length = std::min(length, limit_ - position);
    if (length <= 0) return true;
    if (!targetIsFile_ && zeroingRequest_) {
        // When the request fails, this same range is still written as zeros below, and later
        // ranges go straight there.
        if (ZeroDeviceRange(handle_, position, length)) return true;
        // A device without the request keeps turning it down.
        zeroingRequest_ = false;
    }
    constexpr std::size_t kZeroPiece = 1048576;
    if (zeros_.empty()) zeros_.assign(kZeroPiece, 0);
    for (std::int64_t at = 0; at < length;) {
        const std::int64_t n = std::min<std::int64_t>(length - at, kZeroPiece);
        if (!WriteAt(events, position, position + at, zeros_.data(), n)) return false;
        at += n;
    }
    return true;
}

bool RawSink::WriteAt(CopyObserver& events, std::int64_t block, std::int64_t offset, const std::uint8_t* data,
                      std::int64_t length) {
    // With limit_ at 1000, 200 bytes at offset 900 become 100; from offset 1000 on nothing is
    // written and the call succeeds.
    length = std::min(length, limit_ - offset);
    if (length <= 0) return true;
    if (SeekTo(handle_, offset) != offset) {
        events.Notify(copy_event::TargetFailed{TargetStep::Seek, block, LastError(), targetIsFile_});
        return false;
    }
    if (WriteDevice(handle_, data, length) != length) {
        events.Notify(copy_event::TargetFailed{TargetStep::Write, block, LastError(), targetIsFile_});
        return false;
    }
    // The device writes while the next block is read, so the final flush is short.
    StartWriteBack(handle_, offset, length);
    return true;
}

BlockSink::FlushResult RawSink::Flush(CopyObserver& events, std::int64_t position, bool report) {
    // Zero blocks at the end were skipped: the file is made that long (never shorter).
    std::int64_t size = 0;
    // The length is set at the handle's position, so the seek comes first. A file known to reach
    // end_ already is left alone.
    if (leaveHoles_ && (!GetDeviceFileSize(handle_, size) || size < end_) &&
        (SeekTo(handle_, end_) != end_ || !TruncateDevice(handle_))) {
        const std::uint32_t code = LastError();
        if (report) events.Notify(copy_event::TargetFailed{TargetStep::Write, end_, code, targetIsFile_});
        return FlushResult::Failed;
    }
    return FlushTarget(events, handle_, position, report, targetIsFile_);
}

BlockSink::FlushResult FlushTarget(CopyObserver& events, Handle handle, std::int64_t position, bool report,
                                   bool targetIsFile) {
    if (FlushDevice(handle)) return BlockSink::FlushResult::Flushed;
    // Read before Notify, since an observer's own system calls could change it.
    const std::uint32_t code = LastError();
    if (report) events.Notify(copy_event::TargetFailed{TargetStep::Flush, position, code, targetIsFile});
    return BlockSink::FlushResult::Failed;
}

}  // namespace platix
