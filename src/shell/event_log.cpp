/*
 * Reports a fatal error through app.FatalHandler, when one is set, and returns Fatal without
 * ending the process itself.
 */
#include "shell/event_log.h"

namespace platix {

FlowEnd FatalError(AppState& app, const std::string& text, const std::string& caption) {
    if (app.FatalHandler) app.FatalHandler(text, caption);
    return FlowEnd::Fatal;
}

}  // namespace platix
