// The start-up checks of the device layer on Linux: the kernel interfaces the disk
// scan reads, and shared libraries through the dynamic loader.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/device_io.h"

namespace platix {

bool DeviceBackend::SystemInterfacesPresent() {
    struct stat info {};
    return stat("/sys/block", &info) == 0 && S_ISDIR(info.st_mode) && access("/proc/self/mountinfo", R_OK) == 0;
}

LibraryHandle DeviceBackend::OpenSystemLibrary(const std::string& name) {
    return reinterpret_cast<LibraryHandle>(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL));
}

const void* DeviceBackend::SystemLibrarySymbol(LibraryHandle library, const std::string& name) {
    if (library == kNoLibrary) return nullptr;
    return dlsym(reinterpret_cast<void*>(library), name.c_str());
}

void DeviceBackend::CloseSystemLibrary(LibraryHandle library) {
    if (library != kNoLibrary) dlclose(reinterpret_cast<void*>(library));
}

}  // namespace platix
