/*
 * Looks up a Windows control code in a fixed table and runs the handler found there on the
 * caller's request. The handler fills in the request itself, and its result goes back unchanged.
 */
#include "device/linux/linux_control.h"

#include <cerrno>

#include "device/device_io.h"

namespace platix {

namespace {

struct ControlEntry {
    std::uint32_t code;
    ControlHandler handler;
};

constexpr ControlEntry kControlHandlers[] = {
    {kIoctlDiskGetDriveGeometry, DiskGetDriveGeometry},
    {kIoctlDiskGetLengthInfo, DiskGetLengthInfo},
    {kIoctlStorageQueryProperty, StorageQueryProperty},
    {kIoctlStorageGetDeviceNumber, StorageGetDeviceNumber},
    {kFsctlLockVolume, LockVolume},
    {kFsctlDismountVolume, DismountVolume},
    {kFsctlAllowExtendedDasdIo, AllowExtendedDasdIo},
    {kIoctlDiskUpdateProperties, DiskUpdateProperties},
    {kControlZeroRange, ZeroRange},
};

}  // namespace

int DispatchControl(std::uint32_t code, ControlCall& call) {
    // The first matching row wins, so a second row for the same code would never run.
    for (const ControlEntry& entry : kControlHandlers) {
        if (entry.code == code) return entry.handler(call);
    }
    return ENOTTY;
}

}  // namespace platix
