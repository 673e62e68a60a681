#include "copy/raw_source.h"

#include <algorithm>
#include <cstring>

namespace platix {
bool RawSource::ReadBlock(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                          std::int64_t& length) {
    const std::int64_t blockSize = length;
    const std::int64_t available = std::clamp<std::int64_t>(sourceBytes_ - position, 0, blockSize);
    if (available < blockSize) std::memset(data + available, 0, static_cast<std::size_t>(blockSize - available));
    if (SeekTo(handle_, position) != position) {
        const std::uint32_t code = LastError();
        events.Notify(copy_event::SourceSeekFailed{position, code});
        if (IsSourceGoneCode(code)) {
            events.Notify(copy_event::SourceGone{});
            return false;
        }
    } else if (ReadDevice(handle_, data, available) == available) {
        return true;
    } else {
        const std::uint32_t code = LastError();
        if (IsSourceGoneCode(code)) {
            events.Notify(copy_event::ReadFailed{position, sectorSize_ > 0 ? position / sectorSize_ : 0, code});
            events.Notify(copy_event::SourceGone{});
            return false;
        }
    }
    return salvage_.Recover(events, breaks, position, data, available);
}

}  // namespace platix
