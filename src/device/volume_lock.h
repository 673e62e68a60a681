// The volumes (mounted file systems) that lie on a disk: listing them, and taking
// them away from the system for the length of a copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/event_log.h"
#include "device/device_io.h"

namespace platix {

inline constexpr std::size_t kMaxVolumeRootCount = 128;

// Where a volume lives.
struct VolumeDeviceNumber {
    bool Found = false;
    std::uint32_t DeviceType = 0;
    std::uint32_t DeviceNumber = 0;
    std::uint32_t PartitionNumber = 0;
};

// The roots of the mounted volumes, in the system's order, without a trailing
// backslash; at most 128.
std::vector<std::string> ListVolumeRoots();
// The disk and partition of the volume at `root`; Found is false when the volume
// cannot be opened or asked.
VolumeDeviceNumber QueryVolumeDeviceNumber(const std::string& root);

// Locked volumes: the handles LockDiskVolumes keeps open, in the order they were
// locked. Closing a handle gives its volume back to the system; the object closes
// every held handle, first to last, when released or destroyed.
class LockedVolumes {
public:
    LockedVolumes() = default;
    ~LockedVolumes();
    LockedVolumes(LockedVolumes&& other) noexcept;
    LockedVolumes& operator=(LockedVolumes&& other) noexcept;
    LockedVolumes(const LockedVolumes&) = delete;
    LockedVolumes& operator=(const LockedVolumes&) = delete;

    // Gives the volumes back now.
    void Release();
    // The volumes locked from now on are the target disk's.
    void BeginTarget();
    // The job wrote onto the target disk: the target's volumes are not mounted
    // again on release, and the log says so when there are any.
    void TargetOverwritten(EventLog& log);
    std::size_t Count() const;
    const std::vector<Handle>& Handles() const;
    // The root of the volume the last LockDiskVolumes could not lock; empty when
    // every lock held.
    const std::string& RefusedVolume() const { return refused_; }

private:
    friend bool LockDiskVolumes(EventLog& log, std::uint32_t deviceNumber, LockedVolumes& locked);
    std::vector<Handle> handles_;
    std::size_t targetFrom_ = SIZE_MAX;  // the first of the target's handles
    std::string refused_;
};

// The roots of the volumes on disk N, separated by one blank; empty when none.
std::string DiskVolumeLetters(EventLog& log, std::uint32_t deviceNumber);
// Locks and dismounts every volume of disk N, adding their handles to `locked`.
// False when one of them cannot be locked; the volumes locked before it stay in
// `locked` until it is released.
bool LockDiskVolumes(EventLog& log, std::uint32_t deviceNumber, LockedVolumes& locked);
// Closes every locked volume handle, which gives the volumes back to the system.
void ReleaseVolumeLocks(LockedVolumes& locked);

}  // namespace platix
