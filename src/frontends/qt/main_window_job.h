// The main window's part in the copy job: the flow of its first showing, the Start
// button and the copy options, plugged into the application's copy-job presenter.
#pragma once

namespace platix::gui {

struct Program;

// Plugs the selection road and the copy job into the main window.
void ConnectCopyJob(Program& program);

}  // namespace platix::gui
