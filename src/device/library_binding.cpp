/*
 * Looks up a list of names in a system library and keeps module, addresses and count in the
 * caller's LibraryBinding, with one teardown path for a missed name and a last release.
 */
#include "device/library_binding.h"

namespace platix {

bool BindLibrary(LibraryBinding& binding, const std::string& library, const std::vector<std::string>& names) {
    ++binding.BindCount;
    // A repeated bind looks at neither `library` nor `names`; the first one's addresses stay.
    if (binding.BindCount > 1) return true;
    if (binding.Module == kNoLibrary) {
        binding.Module = OpenSystemLibrary(library);
        if (binding.Module == kNoLibrary) {
            // Drop the count again, so a later bind tries anew instead of
            // taking the raised count for a held library.
            --binding.BindCount;
            return false;
        }
    }
    bool found = true;
    binding.EntryPoints.assign(names.size(), nullptr);
    for (std::size_t i = 0; i < names.size(); ++i) {
        binding.EntryPoints[i] = SystemLibrarySymbol(binding.Module, names[i]);
        if (binding.EntryPoints[i] == nullptr) found = false;
    }
    // The count is 1 here, so this reaches 0, closes the module and empties the address list.
    if (!found) ReleaseLibrary(binding);
    return found;
}

void ReleaseLibrary(LibraryBinding& binding) {
    // An unmatched release leaves the count at 0 instead of taking it to -1.
    if (binding.BindCount > 0) --binding.BindCount;
    if (binding.BindCount > 0) return;
    if (binding.Module != kNoLibrary) CloseSystemLibrary(binding.Module);
    binding.Module = kNoLibrary;
    binding.EntryPoints.clear();
}

bool BindSetupApi(LibraryBinding& binding) {
    return BindLibrary(binding, kDeviceLibraryName, DeviceLibraryEntryPoints());
}

bool SetupApiBound(const LibraryBinding& binding) { return binding.Module != kNoLibrary; }

}  // namespace platix
