/*
 * Records how a run ends: EndFlow turns a step's result into an exit code, and RequestEnd stores
 * it, leaving the main loop only while one runs.
 */
#include "shell/desktop_program.h"

#include <utility>

namespace platix {

DesktopProgram::DesktopProgram(AppState& app, std::vector<std::string> arguments)
    : App(app), Arguments(std::move(arguments)) {}

void DesktopProgram::RequestEnd(int exitCode) {
    EndRequested = true;
    ExitCode = exitCode;
    if (MainLoopRunning) LeaveMainLoop(exitCode);
}

void DesktopProgram::EndFlow(FlowEnd end) {
    if (end != FlowEnd::GoOn) RequestEnd(end == FlowEnd::Fatal ? kFatalExitCode : 0);
}

}  // namespace platix
