/*
 * Answers size queries on an open block device through ioctls, and flushes its buffers. The size
 * queries check the descriptor's type first and write the caller's variable only on success.
 */
#include "device/linux/linux_block.h"

#include <stddef.h>  // size_t, used by the ioctl numbers
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>

namespace platix {

bool IsBlockDevice(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISBLK(st.st_mode);
}

int BlockDeviceLength(int fd, std::uint64_t& bytes) {
    if (!IsBlockDevice(fd)) return ENOTTY;
    std::uint64_t length = 0;
    if (ioctl(fd, BLKGETSIZE64, &length) != 0) return errno;
    bytes = length;
    return 0;
}

int DropBlockDeviceBuffers(int fd) {
    if (ioctl(fd, BLKFLSBUF, 0) != 0) return errno;
    return 0;
}

int BlockDeviceSectorSize(int fd, std::uint32_t& bytes) {
    if (!IsBlockDevice(fd)) return ENOTTY;
    int size = 0;
    if (ioctl(fd, BLKSSZGET, &size) != 0) return errno;
    // DiskGetDriveGeometry divides by a product of this size, so zero must not get through as a
    // success.
    if (size <= 0) return EIO;
    bytes = static_cast<std::uint32_t>(size);
    return 0;
}

}  // namespace platix
