// kControlZeroRange: BLKZEROOUT, which lets a disk that can zero a range (an SSD,
// a thin-provisioned volume) do it without the data crossing the bus.
#include <cerrno>
#include <cstdint>

#include <linux/fs.h>
#include <sys/ioctl.h>

#include "base/byte_access.h"
#include "device/device_io.h"
#include "device/linux/linux_block.h"
#include "device/linux/linux_control.h"

namespace platix {

int ZeroRange(ControlCall& call) {
    // Files keep their holes their own way; only a disk answers.
    if (!IsBlockDevice(call.fd)) return ENOTTY;
    if ((call.access & kGenericWrite) == 0) return EBADF;
    if (call.in == nullptr || call.inSize < kZeroRangeInputSize) return EINVAL;
    const auto* in = static_cast<const std::uint8_t*>(call.in);
    std::uint64_t range[2] = {bytes::Load64(in), bytes::Load64(in + 8)};
    if (::ioctl(call.fd, BLKZEROOUT, range) != 0) return errno;
    return 0;
}

}  // namespace platix
