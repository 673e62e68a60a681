// The device-management library of Linux: libudev, which the disk scan's view of
// the system comes from.
#include "device/device_library.h"

namespace platix {

// The name carries the library's ABI number because the plain "libudev.so" link usually comes only
// with development packages.
const char* const kDeviceLibraryName = "libudev.so.1";

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Each name must match the exported C symbol exactly, since a symbol lookup by name has
// no compiler check behind it.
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

}  // namespace platix
