// Control requests by their Windows control code, answered from Linux ioctls.
//
// Adding a code: write `int Name(ControlCall&)` in its own linux_control_*.cpp,
// declare it below, and add one {code, Name} row to kControlHandlers in linux_control.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platix {

// One request as a handler sees it. The handler writes its answer in Windows
// layout into out (at most outSize bytes) and sets returned to the bytes written.
class DiskNumbering;
class VolumeLockRegistry;

struct ControlCall {
    int fd;
    const std::string& path;      // the path the handle was opened with
    std::uint32_t access;         // the access rights of the open
    const void* in;
    std::uint32_t inSize;
    void* out;
    std::uint32_t outSize;
    std::uint32_t returned = 0;
    // Work to do when the handle is closed (e.g. to undo what the request did).
    std::vector<std::function<void()>>& atClose;
    // What the backend keeps across its handles.
    VolumeLockRegistry& volumeLocks;
    DiskNumbering& disks;
};

// A handler returns 0 on success, else the errno of the failure (mapped to a
// Win32 code by the backend; ENOTTY gives 1, invalid function).
using ControlHandler = int (*)(ControlCall& call);

int DiskGetDriveGeometry(ControlCall& call);  // IOCTL_DISK_GET_DRIVE_GEOMETRY
int DiskGetLengthInfo(ControlCall& call);     // IOCTL_DISK_GET_LENGTH_INFO
int StorageQueryProperty(ControlCall& call);  // IOCTL_STORAGE_QUERY_PROPERTY (linux_storage_query.cpp)
int StorageGetDeviceNumber(ControlCall& call);  // IOCTL_STORAGE_GET_DEVICE_NUMBER (linux_volumes.cpp)
int LockVolume(ControlCall& call);              // FSCTL_LOCK_VOLUME
int DismountVolume(ControlCall& call);          // FSCTL_DISMOUNT_VOLUME
int AllowExtendedDasdIo(ControlCall& call);     // FSCTL_ALLOW_EXTENDED_DASD_IO
int DiskUpdateProperties(ControlCall& call);    // IOCTL_DISK_UPDATE_PROPERTIES
int ZeroRange(ControlCall& call);               // kControlZeroRange (linux_control_zero.cpp)

// Runs the handler of `code`; ENOTTY for a code without one.
int DispatchControl(std::uint32_t code, ControlCall& call);

}  // namespace platix
