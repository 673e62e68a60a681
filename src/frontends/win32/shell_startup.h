// The start-up checks and titles, run first on the main window's first showing.
#pragma once

namespace platix::win32 {

struct Program;

// The "--debug" switch, the system check, the titles of the three windows, the
// copyright lines and their look, the device-installation library (its absence
// ends the program), the bold status bar.
void ShellStartup(Program& program);

}  // namespace platix::win32
