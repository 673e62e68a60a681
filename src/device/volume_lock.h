// The volumes (mounted file systems) that lie on a disk: listing them, and taking
// them away from the system for the length of a copy.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/app_state.h"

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

// The roots of the volumes on disk N, separated by one blank; empty when none.
std::string DiskVolumeLetters(AppState& app, std::uint32_t deviceNumber);
// Locks and dismounts every volume of disk N, keeping their handles in
// app.LockedVolumeHandles. False when one of them cannot be locked; the volumes
// locked before it stay locked until ReleaseVolumeLocks.
bool LockDiskVolumes(AppState& app, std::uint32_t deviceNumber);
// Closes every locked volume handle, which gives the volumes back to the system.
void ReleaseVolumeLocks(AppState& app);

}  // namespace platix
