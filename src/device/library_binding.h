// Binding of the system's device-management library at start-up. The program
// never calls into it; it refuses to run on a system where the library or one of
// the listed functions is missing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/device_io.h"
#include "device/device_library.h"

namespace platix {

struct LibraryBinding {
    LibraryHandle Module = kNoLibrary;
    // BindLibrary calls not yet matched by a release; the library is loaded on the
    // first and released when the count returns to 0.
    std::int32_t BindCount = 0;
    // One address per looked-up name, in list order; empty while not bound.
    std::vector<const void*> EntryPoints;
};

// Loads `library` (unless already held) and looks up every name, going on to the
// end of the list after a miss. True when all were found; on a miss the binding
// is released again, as after a failed load.
bool BindLibrary(LibraryBinding& binding, const std::string& library, const std::vector<std::string>& names);
// Undoes one successful bind; frees the library with the last one.
void ReleaseLibrary(LibraryBinding& binding);

// The device-management library with its list.
bool BindSetupApi(LibraryBinding& binding);
// True exactly while a module is held.
bool SetupApiBound(const LibraryBinding& binding);

}  // namespace platix
