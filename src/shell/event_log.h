// The application's side of the event log: the log interface and the shared
// formatting of the layers below, and the fatal error that ends the program.
#pragma once

#include <string>

#include "base/event_log.h"
#include "base/text_format.h"
#include "device/error_text.h"
#include "shell/app_state.h"

namespace platix {

// How a step of the program's flow ended: go on; end the program quietly (a
// dialog left without a choice, the terms declined); or end it on a failure it
// cannot go on from, already shown to the user. The front end hands the end up to
// its main, which alone ends the process.
enum class FlowEnd { GoOn, Quit, Fatal };

// The exit code of a program ended by a fatal error.
inline constexpr int kFatalExitCode = 1;

// Shows the error through the front end (app.FatalHandler) and returns
// FlowEnd::Fatal for the caller to hand up.
FlowEnd FatalError(AppState& app, const std::string& text, const std::string& caption);

}  // namespace platix
