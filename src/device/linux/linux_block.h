// Size queries of an open block device. Each returns 0 or the errno of the
// failure; a descriptor that is not a block device gives ENOTTY.
#pragma once

#include <cstdint>

namespace platix {

int BlockDeviceLength(int fd, std::uint64_t& bytes);
int BlockDeviceSectorSize(int fd, std::uint32_t& bytes);
bool IsBlockDevice(int fd);
// Writes back and drops the kernel's buffers of a block device.
int DropBlockDeviceBuffers(int fd);

}  // namespace platix
