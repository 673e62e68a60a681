// IOCTL_DISK_GET_DRIVE_GEOMETRY and IOCTL_DISK_GET_LENGTH_INFO.
#include <cerrno>

#include "device/linux/linux_block.h"
#include "device/linux/linux_control.h"

namespace platix {

namespace {

// DISK_GEOMETRY: Cylinders (int64), MediaType, TracksPerCylinder, SectorsPerTrack,
// BytesPerSector (uint32 each).
constexpr std::uint32_t kDiskGeometrySize = 24;
constexpr std::uint32_t kFixedMedia = 12;
// The usual translated geometry; only BytesPerSector and the size are real.
constexpr std::uint32_t kTracksPerCylinder = 255;
constexpr std::uint32_t kSectorsPerTrack = 63;

// GET_LENGTH_INFORMATION: Length (int64).
constexpr std::uint32_t kLengthInfoSize = 8;

}  // namespace

int DiskGetDriveGeometry(ControlCall& call) {
    std::uint32_t sectorSize = 0;
    std::uint64_t length = 0;
    if (int err = BlockDeviceSectorSize(call.fd, sectorSize)) return err;
    if (int err = BlockDeviceLength(call.fd, length)) return err;
    if (call.out == nullptr || call.outSize < kDiskGeometrySize) return EINVAL;
    const std::uint64_t cylinder = std::uint64_t{kTracksPerCylinder} * kSectorsPerTrack * sectorSize;
    auto* out = static_cast<unsigned char*>(call.out);
    StoreLe64(out + 0, length / cylinder);
    StoreLe32(out + 8, kFixedMedia);
    StoreLe32(out + 12, kTracksPerCylinder);
    StoreLe32(out + 16, kSectorsPerTrack);
    StoreLe32(out + 20, sectorSize);
    call.returned = kDiskGeometrySize;
    return 0;
}

int DiskGetLengthInfo(ControlCall& call) {
    std::uint64_t length = 0;
    if (int err = BlockDeviceLength(call.fd, length)) return err;
    if (call.out == nullptr || call.outSize < kLengthInfoSize) return EINVAL;
    StoreLe64(call.out, length);
    call.returned = kLengthInfoSize;
    return 0;
}

}  // namespace platix
