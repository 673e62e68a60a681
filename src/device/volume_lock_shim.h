// SHIM until locked volumes become an object of device/volume_lock.h: the same
// API, built on the AppState-based locking. Replace the includes of this header by
// "device/volume_lock.h" and delete both shim files when that lands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/event_log.h"
#include "device/device_io.h"

namespace platix {

class LockedVolumes {
public:
    LockedVolumes() = default;
    ~LockedVolumes();
    LockedVolumes(LockedVolumes&& other) noexcept;
    LockedVolumes& operator=(LockedVolumes&& other) noexcept;
    LockedVolumes(const LockedVolumes&) = delete;
    LockedVolumes& operator=(const LockedVolumes&) = delete;

    void Release();
    std::size_t Count() const { return handles_.size(); }
    const std::vector<Handle>& Handles() const { return handles_; }

    std::vector<Handle> handles_;  // shim only
};

bool LockDiskVolumes(EventLog& log, std::uint32_t deviceNumber, LockedVolumes& locked);

}  // namespace platix
