// The volumes (mounted file systems) that lie on a disk: listing them, and taking
// them away from the system for the length of a copy.
#pragma once

#include <cstdint>
#include <string>

#include "shell/app_state.h"

namespace platix {

// The roots of the volumes on disk N, separated by one blank; empty when none.
std::string DiskVolumeLetters(AppState& app, std::uint32_t deviceNumber);
// Locks and dismounts every volume of disk N, keeping their handles in
// app.LockedVolumeHandles. False when one of them cannot be locked; the volumes
// locked before it stay locked until ReleaseVolumeLocks.
bool LockDiskVolumes(AppState& app, std::uint32_t deviceNumber);
// Closes every locked volume handle, which gives the volumes back to the system.
void ReleaseVolumeLocks(AppState& app);

}  // namespace platix
