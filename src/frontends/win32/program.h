// One run of the Windows desktop program: its state, its windows in creation
// order, and the entry sequence.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/desktop_program.h"

namespace platix::win32 {

class TFmMain;
class DriveDialog;
class TfmLicenseAgreement;
class TfmAbout;

struct Program : DesktopProgram {
    Program(AppState& app, std::vector<std::string> arguments);
    ~Program() override;

    // The windows, created in this order by CreateWindows and destroyed in reverse.
    std::unique_ptr<TFmMain> FmMain;
    std::unique_ptr<DriveDialog> FmChoose;
    std::unique_ptr<DriveDialog> fmSelectTarget;
    std::unique_ptr<TfmLicenseAgreement> fmLicenseAgreement;
    std::unique_ptr<TfmAbout> fmAbout;

protected:
    // The main loop (or the next one) ends at once.
    void LeaveMainLoop(int exitCode) override;
};

// Error boxes for FatalError.
void UseErrorBoxes(AppState& app);
// Creates the windows in their order; the terms dialog shows itself during its
// creation unless this version's terms were accepted before.
void CreateWindows(Program& program);
// The main window's first showing (start-up, scans, dialogs, opening source and
// target), then the message loop until the main window closes. Returns the exit
// code: kFatalExitCode after a fatal error.
int RunMainLoop(Program& program);
// The whole program: common controls, windows, main loop.
int RunProgram(AppState& app, std::vector<std::string> arguments);

}  // namespace platix::win32
