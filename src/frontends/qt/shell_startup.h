// The start-up checks run when the main window is first shown (shell/desktop_flow.h):
// the "--debug" switch, the system check, the window titles, the copyright lines
// and the device-management library.
#pragma once

#include "shell/event_log.h"

namespace platix::gui {

struct Program;

// On a fatal end (an error box shown: the system lacks the interfaces the program
// reads, or the device-management library cannot be bound) the program is asked
// to end with the fatal exit code.
FlowEnd ShellStartup(Program& program);

}  // namespace platix::gui
