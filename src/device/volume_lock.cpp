#include "device/volume_lock.h"

#include "device/device_io.h"

namespace platix {

// Placeholder bodies: nothing is listed or locked yet.
std::string DiskVolumeLetters(AppState&, std::uint32_t) { return {}; }

bool LockDiskVolumes(AppState&, std::uint32_t) { return true; }

void ReleaseVolumeLocks(AppState& app) {
    for (Handle h : app.LockedVolumeHandles) CloseDevice(h);
    app.LockedVolumeHandles.clear();
}

}  // namespace platix
