// Temporary until the Linux backend lands.
#include <stdexcept>
#include "device/device_io.h"
namespace platix {
DeviceBackend& PlatformDeviceBackend() { throw std::logic_error("no platform backend"); }
}
