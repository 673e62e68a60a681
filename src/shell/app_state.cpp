/*
 * Gives a new state its disk usage probe and forwards log lines, dropping them while LogSink is
 * empty.
 */
#include "shell/app_state.h"

#include "device/device_io.h"
#include "shell/disk_usage_probe.h"

namespace platix {

AppState::AppState() { ProbeUsage = ProbeDiskUsage; }

void AppState::WriteLine(std::string_view line) {
    if (LogSink) LogSink(std::string(line));
}

std::string AppState::Timestamp() { return LocalTimestamp(); }

}  // namespace platix
