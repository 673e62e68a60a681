#include "shell/app_state.h"

namespace platix {

void AppState::WriteLine(std::string_view line) {
    if (LogSink) LogSink(std::string(line));
}

std::string AppState::Timestamp() { return LocalTimestamp(); }

std::string ProductTitle() { return std::string(kProductName) + " " + kProductVersion; }

}  // namespace platix
