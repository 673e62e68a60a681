// The copy job on the main window: the flow on its first showing (scans, the two
// dialogs, opening source and target) and the front end the copy loop reports to.
#pragma once

#include <cstdint>
#include <string>

#include "copy/copy_front_end.h"
#include "copy/time_left.h"

namespace platix::win32 {

class TFmMain;
struct Program;

// Progress, speed and time left in the main window's controls; the window's
// messages are handled between blocks with a PeekMessage loop.
class MainWindowFrontEnd : public CopyFrontEnd {
public:
    explicit MainWindowFrontEnd(TFmMain& window) : window_(window) {}

    void ShowProgress(const CopyProgress& progress) override;
    void SetProgressBar(int percent) override;
    void ShowPosition(std::int64_t position, std::int64_t total) override;
    void ShowSpeed(const CopySpeed& speed) override;
    // Handles every pending message once: Stop, a close, the about box.
    void ProcessEvents() override;
    // The warning task dialog over the main window with Yes and Cancel; Cancel is
    // the default.
    bool ConfirmOverwrite(const std::string& title, const std::string& instruction,
                          const std::string& content) override;
    void SetStartEnabled(bool enabled) override;
    // Enabling Stop starts the clock of the time left.
    void SetStopEnabled(bool enabled) override;

private:
    TFmMain& window_;
    TimeLeftEstimate timeLeft_;
};

// Runs after the start-up on the main window's first showing: the source scan and
// dialog, the target scan and dialog, the header lines, opening source and target
// (a failure ends the program), the names in the labels and the status bar.
// Requests the end of the application when a dialog is left without a choice.
void PrepareCopyJob(Program& program);
// Plugs the flow and the Start button into the main window.
void ConnectCopyJob(Program& program);

}  // namespace platix::win32
