/*
 * Opens and closes a copy's source for reading and names the disk it occupies, if it is one. A
 * stream brings its own handle, so Open merely checks it.
 */
#include "copy/copy_endpoint.h"

namespace platix {

std::uint32_t SourceEndpoint::Open() {
    if (Kind == EndpointKind::Stream) return Device != kInvalidHandle ? kErrorSuccess : kErrorInvalidHandle;
    Device = Kind == EndpointKind::Disk ? OpenDevice(Path, kGenericRead, kShareRead, kOpenExisting, kNoFlags)
                                        : OpenDevice(Path, kGenericRead, kShareNone, kOpenExisting, kNoFlags);
    return LastError();
}

void SourceEndpoint::Close() {
    // Resetting the handle makes a second Close harmless.
    if (Device != kInvalidHandle) CloseDevice(Device);
    Device = kInvalidHandle;
}

std::optional<std::uint32_t> SourceEndpoint::OverlappedDisk() const {
    if (Kind == EndpointKind::Disk) return DiskNumber;
    return std::nullopt;
}

}  // namespace platix
