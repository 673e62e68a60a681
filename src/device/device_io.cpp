#include "device/device_io.h"

namespace platix {
namespace {
DeviceBackend* installed = nullptr;
}

DeviceBackend& CurrentDeviceBackend() { return installed ? *installed : PlatformDeviceBackend(); }

void InstallDeviceBackend(DeviceBackend* backend) { installed = backend; }

DeviceBackend* InstalledDeviceBackend() { return installed; }

}  // namespace platix
