// One run of a desktop program, whatever its toolkit: the program's state, its
// command line, the device-installation library, and how the run ends. Each
// toolkit's Program adds its windows and leaves its own main loop.
#pragma once

#include <string>
#include <vector>

#include "device/library_binding.h"
#include "shell/app_state.h"
#include "shell/event_log.h"

namespace platix {

struct DesktopProgram {
    DesktopProgram(AppState& app, std::vector<std::string> arguments);
    virtual ~DesktopProgram() = default;
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    AppState& App;
    // The command line without the program name.
    std::vector<std::string> Arguments;
    LibraryBinding DeviceLibrary;

    // Set by RequestEnd; nothing further is shown once it is set.
    bool EndRequested = false;
    // What the program's run returns when the end was requested.
    int ExitCode = 0;
    // True while the toolkit's main loop runs.
    bool MainLoopRunning = false;
    // Ends the application: leaves the main loop when it runs; before that, the
    // entry sequence stops at its next step. main returns `exitCode`.
    void RequestEnd(int exitCode = 0);
    // The end of a step of the flow: quietly, or with the fatal exit code.
    void EndFlow(FlowEnd end);

protected:
    // Makes the running main loop return `exitCode`.
    virtual void LeaveMainLoop(int exitCode) = 0;
};

}  // namespace platix
