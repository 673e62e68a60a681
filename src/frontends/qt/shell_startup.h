// The start-up checks run when the main window is first shown: the "--debug"
// switch, the system check, the window titles, the copyright lines and the
// device-management library.
#pragma once

namespace platix::gui {

struct Program;

// Ends the process with an error box when the system lacks the interfaces the
// program reads, or the device-management library cannot be bound.
void ShellStartup(Program& program);

}  // namespace platix::gui
