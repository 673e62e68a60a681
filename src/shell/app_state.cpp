#include "shell/app_state.h"

#include "device/device_io.h"

namespace platix {

std::string ProductTitle() { return std::string(kProductName) + " " + kProductVersion; }

void AppState::WriteLine(std::string_view line) {
    if (LogSink) LogSink(std::string(line));
}

std::string AppState::Timestamp() { return LocalTimestamp(); }

}  // namespace platix
