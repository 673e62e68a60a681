// The application's side of the event log: the log interface and the shared
// formatting of the layers below, and the fatal error that ends the program.
#pragma once

#include <string>

#include "base/event_log.h"
#include "base/text_format.h"
#include "device/error_text.h"
#include "shell/app_state.h"

namespace platix {

// Shows the error through the front end, then ends the process.
[[noreturn]] void FatalError(AppState& app, const std::string& text, const std::string& caption);

}  // namespace platix
