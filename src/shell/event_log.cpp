#include "shell/event_log.h"

#include <cstdlib>

namespace platix {

void FatalError(AppState& app, const std::string& text, const std::string& caption) {
    if (app.FatalHandler) app.FatalHandler(text, caption);
    std::exit(1);
}

}  // namespace platix
