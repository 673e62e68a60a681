/*
 * Opens a copy's target in the way its kind needs and cleans up when it is closed. A file target
 * not written in place goes through PrepareJob, which writes under the temporary name.
 * TemporaryPath and UnwrittenFile carry what Close must still delete.
 */
#include "copy/copy_endpoint.h"

namespace platix {

std::string TemporaryTargetName(const std::string& path) { return path + ".platix-part"; }

std::uint32_t TargetEndpoint::Open() {
    Fresh = false;
    if (Kind == EndpointKind::RawFile && InPlace) {
        Device = OpenDevice(Path, kGenericRead | kGenericWrite, kShareNone, kOpenExisting, kFileAttributeNormal);
        return LastError();
    }
    switch (Kind) {
        case EndpointKind::RawFile:
        case EndpointKind::ImageFile: return PrepareJob();
        case EndpointKind::Discard: {
            Device = OpenDevice(Path, kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
            const std::uint32_t code = LastError();
            // Code 0: no file was there before; a read test leaves none behind.
            if (Device != kInvalidHandle && code == kErrorSuccess) UnwrittenFile = Path;
            return code;
        }
        case EndpointKind::Stream:
            // A stream already open is kept, so opening again does not take a second handle.
            if (Device == kInvalidHandle) Device = StandardStream(1);
            return Device != kInvalidHandle ? kErrorSuccess : LastError();
        case EndpointKind::Disk: break;
    }
    Device = OpenDevice(Path, kGenericRead | kGenericWrite, kShareNone, kOpenExisting, kNoFlags);
    return LastError();
}

// Only a disk target has a disk number that could overlap another disk.
std::optional<std::uint32_t> TargetEndpoint::OverlappedDisk() const {
    if (Kind == EndpointKind::Disk) return DiskNumber;
    return std::nullopt;
}

void TargetEndpoint::Close() {
    // The handle goes first: these files are opened without sharing, and Windows refuses to delete
    // a file held that way. Settle clears TemporaryPath, so a finished job's file is not touched
    // here.
    if (Device != kInvalidHandle) CloseDevice(Device);
    Device = kInvalidHandle;
    // A temporary target no job finished holds nothing of the user's.
    if (!TemporaryPath.empty()) DeleteDeviceFile(TemporaryPath);
    TemporaryPath.clear();
    if (!UnwrittenFile.empty()) DeleteDeviceFile(UnwrittenFile);
    UnwrittenFile.clear();
}

}  // namespace platix
