#include "copy/image_source.h"

#include "copy/image_format.h"

namespace platix {

bool ImageRecordSource::Begin(CopyEvents& events, CopyBuffers& buffers) {
    pack_ = buffers.PackBuffer.get();
    if (SeekTo(handle_, kImageHeaderSize) == kImageHeaderSize) return true;
    events.ImageSeekFailed(LastError());
    return false;
}

bool ImageRecordSource::ReadBlock(CopyEvents& events, ReadBreaks&, std::int64_t position, std::uint8_t* data,
                                  std::int64_t& length) {
    return ReadBlockRecord(events, handle_, pack_, data, length, imageBytes_ - position) == RecordOutcome::Restored;
}

bool ImageRecordSource::End(CopyEvents& events) { return ImageEndsAfterLastBlock(events, handle_); }

}  // namespace platix
