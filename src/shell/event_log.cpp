#include "shell/event_log.h"

#include <cstdlib>

#include "device/device_io.h"

namespace platix {

void LogLine(AppState& app, std::string_view text) {
    std::string line = LocalTimestamp();
    line += "   ";
    line += text;
    LogRawLine(app, line);
}

void LogRawLine(AppState& app, std::string_view text) {
    if (app.LogSink) app.LogSink(std::string(text));
}

void FatalError(AppState& app, const std::string& text, const std::string& caption) {
    if (app.FatalHandler) app.FatalHandler(text, caption);
    std::exit(1);
}

}  // namespace platix
