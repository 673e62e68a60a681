// The main window's part in the copy job: the flow of its first showing, the Start
// button and the copy options, plugged into the application's copy-job presenter.
#pragma once

namespace platix::win32 {

struct Program;

// Plugs the flow, the options and the Start button into the main window.
void ConnectCopyJob(Program& program);

}  // namespace platix::win32
