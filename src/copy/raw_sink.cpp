#include "copy/raw_sink.h"

namespace platix {

bool RawSink::WriteBlock(CopyEvents& events, std::int64_t position, const std::uint8_t* data,
                         std::int64_t length) {
    if (SeekTo(handle_, position) != position) {
        events.TargetFailed(TargetStep::Seek, position, LastError(), targetIsFile_);
        return false;
    }
    if (WriteDevice(handle_, data, length) != length) {
        events.TargetFailed(TargetStep::Write, position, LastError(), targetIsFile_);
        return false;
    }
    // The device writes while the next block is read, so the final flush is short.
    StartWriteBack(handle_, position, length);
    return true;
}

BlockSink::FlushResult RawSink::Flush(CopyEvents& events, std::int64_t position, bool report) {
    return FlushTarget(events, handle_, position, report, targetIsFile_);
}

BlockSink::FlushResult FlushTarget(CopyEvents& events, Handle handle, std::int64_t position, bool report,
                                   bool targetIsFile) {
    if (FlushDevice(handle)) return BlockSink::FlushResult::Flushed;
    const std::uint32_t code = LastError();
    if (report) events.TargetFailed(TargetStep::Flush, position, code, targetIsFile);
    return BlockSink::FlushResult::Failed;
}

}  // namespace platix
