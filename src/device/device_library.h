// The system's device-management library that the program binds at start-up, and
// the functions it looks up there. Each platform backend names its own.
#pragma once

#include <string>
#include <vector>

namespace platix {

extern const char* const kDeviceLibraryName;

// The functions of the device-management library the binder looks up.
const std::vector<std::string>& DeviceLibraryEntryPoints();

}  // namespace platix
