/*
 * Keeps the backend that device operations go through, and runs a program to its end on top of
 * them.
 */
#include "device/device_io.h"

namespace platix {
namespace {
DeviceBackend* installed = nullptr;
}

DeviceBackend& CurrentDeviceBackend() { return installed ? *installed : PlatformDeviceBackend(); }

void InstallDeviceBackend(DeviceBackend* backend) { installed = backend; }

DeviceBackend* InstalledDeviceBackend() { return installed; }

bool RunProgram(const std::vector<std::string>& arguments, std::string& output, int& exitStatus) {
    ProgramStart start;
    start.Arguments = arguments;
    StartedProgram started;
    if (!StartProgram(start, started)) return false;
    // Cleared only after a successful start; a failed one leaves the caller's text alone.
    output.clear();
    char piece[4096];
    // The output is drained before waiting: a program blocked on a full pipe would never end.
    for (std::int64_t n; (n = ReadDevice(started.Output, piece, sizeof piece)) > 0;)
        output.append(piece, static_cast<std::size_t>(n));
    CloseDevice(started.Output);
    return WaitProgram(started.Process, -1, exitStatus);
}

}  // namespace platix
