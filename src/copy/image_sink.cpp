#include "copy/image_sink.h"

#include "copy/image_format.h"
#include "copy/raw_sink.h"

namespace platix {

bool ImageRecordSink::Begin(CopyEvents& events, CopyBuffers& buffers) {
    zeros_ = buffers.ZeroBuffer.get();
    pack_ = buffers.PackBuffer.get();
    digester_.Reset();
    std::uint32_t code = kErrorSuccess;
    if (SeekTo(handle_, 0) != 0)
        code = LastError();
    else if (!TruncateDevice(handle_))
        code = LastError();
    else
        code = WriteImageHeader(handle_, source_);
    if (code == kErrorSuccess) return true;
    events.TargetFailed(TargetStep::ImageStart, 0, code, targetIsFile_);
    return false;
}

bool ImageRecordSink::WriteBlock(CopyEvents& events, std::int64_t position, const std::uint8_t* data,
                                 std::int64_t length) {
    const std::int64_t recordLength = EncodeBlockRecord(data, length, zeros_, pack_, level_);
    if (discardRecords_) return true;
    digester_.Add(data, length);
    if (WriteDevice(handle_, pack_, recordLength) != recordLength) {
        events.TargetFailed(TargetStep::Write, position, LastError(), targetIsFile_);
        return false;
    }
    return true;
}

bool ImageRecordSink::Finish(CopyEvents& events, std::int64_t position) {
    if (discardRecords_) return true;
    const std::uint32_t code = WriteImageDigest(handle_, digester_.Result());
    if (code == kErrorSuccess) return true;
    events.TargetFailed(TargetStep::Write, position, code, targetIsFile_);
    return false;
}

BlockSink::FlushResult ImageRecordSink::Flush(CopyEvents& events, std::int64_t position, bool report) {
    if (discardRecords_) return FlushResult::NothingToFlush;
    return FlushTarget(events, handle_, position, report, targetIsFile_);
}

}  // namespace platix
