#include "copy/raw_source.h"

#include <algorithm>
#include <cstring>

namespace platix {
namespace {

bool SourceGone(std::uint32_t code) { return code == kErrorDevNotExist || code == kErrorFileNotFound; }

}  // namespace

bool RawSource::ReadBlock(CopyEvents& events, std::int64_t position, std::uint8_t* data, std::int64_t& length) {
    const std::int64_t blockSize = length;
    if (SeekTo(handle_, position) != position) {
        const std::uint32_t code = LastError();
        std::memset(data, 0, static_cast<std::size_t>(blockSize));
        events.SourceSeekFailed(position, code);
        if (SourceGone(code)) {
            events.SourceGone();
            return false;
        }
        return true;
    }
    const std::int64_t available = std::min(blockSize, sourceBytes_ - position);
    if (available < blockSize) std::memset(data + available, 0, static_cast<std::size_t>(blockSize - available));
    if (ReadDevice(handle_, data, available) != available) {
        const std::uint32_t code = LastError();
        std::memset(data, 0, static_cast<std::size_t>(blockSize));
        if (code != kErrorSuccess) events.ReadFailed(position, sectorSize_ > 0 ? position / sectorSize_ : 0, code);
        if (SourceGone(code)) {
            events.SourceGone();
            return false;
        }
    }
    return true;
}

}  // namespace platix
