// The volume locks of a backend's handles: what each lock handle unmounted and
// holds, given back when the last lock handle on a disk is closed.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/linux/linux_volumes.h"

namespace platix {

struct ControlCall;

// What one lock handle took from the system, given back when it is closed.
struct VolumeLock {
    dev_t Device = 0;
    dev_t Disk = 0;
    std::string DiskNode;
    std::vector<MountEntry> Unmounted;  // in mountinfo order
    int ExclusiveFd = -1;
};

// The locks of the open lock handles, by descriptor, and per disk the lock handles
// still open, whether a partition table re-read waits for them, and the locks
// already released. A disk's file systems are mounted again only when its last
// lock handle closes, after that re-read. Owned by the backend whose handles hold
// the locks; it must outlive them.
class VolumeLockRegistry {
public:
    VolumeLockRegistry() = default;
    VolumeLockRegistry(const VolumeLockRegistry&) = delete;
    VolumeLockRegistry& operator=(const VolumeLockRegistry&) = delete;

    // The lock of a handle, made on its first lock or dismount request; released
    // when the handle is closed.
    std::shared_ptr<VolumeLock> For(ControlCall& call, dev_t device);
    // True when an open lock handle has taken this device.
    bool Holds(dev_t device) const;
    // The file systems the lock on descriptor `fd` unmounted stay unmounted when it
    // is released: the device under them was overwritten.
    void Forget(int fd);
    void RereadWhenUnlocked(dev_t disk);

private:
    struct DiskLocks {
        int OpenHandles = 0;
        bool RereadPending = false;
        std::vector<std::shared_ptr<VolumeLock>> Released;
    };

    void Release(int fd);

    std::map<int, std::shared_ptr<VolumeLock>> locks_;
    std::map<dev_t, DiskLocks> disks_;
};

}  // namespace platix
