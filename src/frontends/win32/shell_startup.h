// The start-up checks and titles, run first on the main window's first showing
// (shell/desktop_flow.h).
#pragma once

#include "shell/event_log.h"

namespace platix::win32 {

struct Program;

// The "--debug" switch, the system check, the titles of the three windows, the
// copyright lines and their look, the device-installation library, the bold
// status bar. On a fatal end (an error box shown) the program is asked to end with
// the fatal exit code.
FlowEnd ShellStartup(Program& program);

}  // namespace platix::win32
