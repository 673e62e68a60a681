// Volumes on Linux: a volume is a mounted file system that lives on a block device,
// named "\\.\" + its mount point. Locking one unmounts it, dismounting then holds
// its device exclusively, and closing the lock handle mounts it again.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "device/linux/linux_mounts.h"

namespace platix {

class VolumeLockRegistry;

// What mount(2) needs to mount a file system again as mountinfo shows it.
struct MountRequest {
    unsigned long Flags = 0;
    std::string Data;
};
MountRequest MountRequestFor(const MountEntry& entry);

// "\\.\" + mount point.
bool IsVolumePath(const std::string& path);
// The block device node of the file system mounted at the volume path's mount
// point now (the last one mounted there); empty when none.
std::string VolumeDeviceNode(const std::string& path);

// True when the block device, or a partition of it, is in use by something the
// volume locks cannot give back: swap, a device-mapper or RAID volume, a file system
// mounted in another mount namespace. Writing to such a disk would destroy data
// that is live in the running system.
// `registry`: the locks that hold volumes now.
bool DiskInUseBeyondVolumes(dev_t device, const VolumeLockRegistry& registry);

}  // namespace platix
