#include "device/library_binding.h"

namespace platix {

const std::vector<std::string>& DeviceLibraryEntryPoints() {
    static const std::vector<std::string> names = {
        "udev_new",
        "udev_ref",
        "udev_unref",
        "udev_enumerate_new",
        "udev_enumerate_unref",
        "udev_enumerate_add_match_subsystem",
        "udev_enumerate_add_match_property",
        "udev_enumerate_scan_devices",
        "udev_enumerate_get_list_entry",
        "udev_list_entry_get_next",
        "udev_list_entry_get_name",
        "udev_list_entry_get_value",
        "udev_device_new_from_syspath",
        "udev_device_new_from_devnum",
        "udev_device_unref",
        "udev_device_get_devnode",
        "udev_device_get_syspath",
        "udev_device_get_sysname",
        "udev_device_get_devtype",
        "udev_device_get_subsystem",
        "udev_device_get_parent",
        "udev_device_get_parent_with_subsystem_devtype",
        "udev_device_get_property_value",
        "udev_device_get_sysattr_value",
    };
    return names;
}

bool BindLibrary(LibraryBinding& binding, const std::string& library, const std::vector<std::string>& names) {
    ++binding.BindCount;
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
    if (!found) ReleaseLibrary(binding);
    return found;
}

void ReleaseLibrary(LibraryBinding& binding) {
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
