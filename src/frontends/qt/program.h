// One run of the desktop program: its state, its windows in creation order, and
// the entry sequence.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/desktop_program.h"

namespace platix::gui {

class TFmMain;
class TFmChoose;
class TfmSelectTarget;
class TfmLicenseAgreement;
class TfmAbout;

struct Program : DesktopProgram {
    Program(AppState& app, std::vector<std::string> arguments);
    ~Program() override;

    // The windows, created in this order by CreateWindows and destroyed in reverse.
    std::unique_ptr<TFmMain> FmMain;
    std::unique_ptr<TFmChoose> FmChoose;              // source selection
    std::unique_ptr<TfmSelectTarget> fmSelectTarget;  // target selection
    std::unique_ptr<TfmLicenseAgreement> fmLicenseAgreement;
    std::unique_ptr<TfmAbout> fmAbout;

protected:
    void LeaveMainLoop(int exitCode) override;
};

// Application name, desktop entry, window icon and Qt's own texts in Chinese.
void SetUpApplication();
// Shows fatal errors in a modal error box.
void UseErrorBoxes(AppState& app);
// Creates the five windows in order. The terms dialog shows itself while it is
// created unless this version's terms were accepted before; declining requests the end.
void CreateWindows(Program& program);
// The entry sequence once QApplication exists: creates the windows, connects the
// copy job, shows the main window (its first showing runs the start-up, the
// selection dialogs and the opening of source and target) and runs the event loop.
// Returns the process's exit code: kFatalExitCode after a fatal error.
int RunProgram(AppState& app, std::vector<std::string> arguments);

}  // namespace platix::gui
