// The start-up checks of the device layer on Windows: system libraries through
// the loader, looked up by their exported names.
#include "device/windows/windows_system.h"

#include "device/device_io.h"
#include "device/windows/windows_text.h"

namespace platix {

bool DeviceBackend::SystemInterfacesPresent() {
    // The disk scan asks the system for its drives; every Windows answers.
    return GetLogicalDrives() != 0;
}

LibraryHandle DeviceBackend::OpenSystemLibrary(const std::string& name) {
    const std::wstring wide = ToWide(name);
    if (wide.empty()) return kNoLibrary;
    return reinterpret_cast<LibraryHandle>(LoadLibraryW(wide.c_str()));
}

const void* DeviceBackend::SystemLibrarySymbol(LibraryHandle library, const std::string& name) {
    if (library == kNoLibrary) return nullptr;
    return reinterpret_cast<const void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name.c_str()));
}

void DeviceBackend::CloseSystemLibrary(LibraryHandle library) {
    if (library != kNoLibrary) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

}  // namespace platix
