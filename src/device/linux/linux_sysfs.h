// Facts about block devices read from sysfs: where a disk hangs, its identity
// attributes, and which whole disk a partition belongs to.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace platix {

// The text of a sysfs attribute with trailing blanks and line ends removed; empty
// when it cannot be read.
std::string ReadAttribute(const std::string& path);
// The raw bytes of a (binary) sysfs attribute, at most `limit`.
std::string ReadAttributeBytes(const std::string& path, std::size_t limit);

// The whole disk a block device belongs to.
struct BlockOwner {
    bool Found = false;
    std::string DiskName;     // as in /sys/block, e.g. "sda" or "loop3"
    std::string DiskDir;      // the disk's sysfs directory, links resolved
    dev_t DiskDevice = 0;     // the disk's device number
    std::uint32_t Partition = 0;  // 0 for the whole disk itself
};
BlockOwner OwnerOfBlockDevice(dev_t device);

// The device number of an open descriptor when it is a block device.
bool BlockDeviceOf(int fd, dev_t& device);

// A node in /dev for a block device number: `preferred` when it is that device,
// else the node the kernel names for it. Empty when none exists.
std::string BlockDeviceNode(dev_t device, const std::string& preferred = {});

}  // namespace platix
