// IOCTL_DISK_GET_DRIVE_GEOMETRY and IOCTL_DISK_GET_LENGTH_INFO.
#include <cerrno>

#include "base/byte_access.h"
#include "device/linux/linux_block.h"
#include "device/linux/linux_control.h"
#include "device/win32_layouts.h"

namespace platix {

namespace {

// The usual translated geometry; only BytesPerSector and the size are real.
constexpr std::uint32_t kTracksPerCylinder = 255;
constexpr std::uint32_t kSectorsPerTrack = 63;

}  // namespace

// The device is queried before the output buffer is checked, so a descriptor that is not a block
// device gives ENOTTY even when the buffer is missing or too small.
int DiskGetDriveGeometry(ControlCall& call) {
    std::uint32_t sectorSize = 0;
    std::uint64_t length = 0;
    if (int err = BlockDeviceSectorSize(call.fd, sectorSize)) return err;
    if (int err = BlockDeviceLength(call.fd, length)) return err;
    namespace g = win32::geometry;
    if (call.out == nullptr || call.outSize < g::kSize) return EINVAL;
    // Bytes in one cylinder: 255 * 63 * 512 = 8,225,280 for 512-byte sectors. The size query
    // refuses a zero sector size, so the division below has a nonzero divisor.
    const std::uint64_t cylinder = std::uint64_t{kTracksPerCylinder} * kSectorsPerTrack * sectorSize;
    auto* out = static_cast<std::uint8_t*>(call.out);
    // Rounds down to whole cylinders: 1,000,000,000 bytes give 121, which leaves out the last
    // 4,741,120 bytes. The exact size comes from DiskGetLengthInfo.
    bytes::Store64(out + g::kCylinders, length / cylinder);
    bytes::Store32(out + g::kMediaType, g::kFixedMedia);
    bytes::Store32(out + g::kTracksPerCylinder, kTracksPerCylinder);
    bytes::Store32(out + g::kSectorsPerTrack, kSectorsPerTrack);
    bytes::Store32(out + g::kBytesPerSector, sectorSize);
    call.returned = g::kSize;
    return 0;
}

int DiskGetLengthInfo(ControlCall& call) {
    std::uint64_t length = 0;
    if (int err = BlockDeviceLength(call.fd, length)) return err;
    if (call.out == nullptr || call.outSize < win32::length_info::kSize) return EINVAL;
    bytes::Store64(static_cast<std::uint8_t*>(call.out) + win32::length_info::kLength, length);
    call.returned = win32::length_info::kSize;
    return 0;
}

}  // namespace platix
