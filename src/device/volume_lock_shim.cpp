// SHIM: see volume_lock_shim.h.
#include "device/volume_lock_shim.h"

#include <utility>

#include "device/volume_lock.h"

namespace platix {

// Closes the handles still held, so leaving scope gives the volumes back.
LockedVolumes::~LockedVolumes() { Release(); }
LockedVolumes::LockedVolumes(LockedVolumes&& other) noexcept : handles_(std::move(other.handles_)) {
    // Leaves the source with nothing to close, so no handle is closed twice.
    other.handles_.clear();
}
LockedVolumes& LockedVolumes::operator=(LockedVolumes&& other) noexcept {
    if (this != &other) {
        Release();
        handles_ = std::move(other.handles_);
        other.handles_.clear();
    }
    return *this;
}

void LockedVolumes::Release() {
    for (Handle h : handles_) CloseDevice(h);
    handles_.clear();
}

// Runs the AppState-based locking on a temporary state that writes its lines to `log`. The handles
// are taken over even when locking fails, so the volumes locked before the failure stay held until
// `locked` is released.
bool LockDiskVolumes(EventLog& log, std::uint32_t deviceNumber, LockedVolumes& locked) {
    AppState app;
    app.DebugMode = log.DebugMode;
    app.LogSink = [&log](const std::string& line) { log.WriteLine(line); };
    const bool ok = LockDiskVolumes(app, deviceNumber);
    locked.handles_.insert(locked.handles_.end(), app.LockedVolumeHandles.begin(), app.LockedVolumeHandles.end());
    app.LockedVolumeHandles.clear();
    return ok;
}

}  // namespace platix
