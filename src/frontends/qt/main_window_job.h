// The main window's part in the copy job: the selection road of its first showing,
// and the copy engine's view of the window (progress, speed, Start and Stop, the
// overwrite question, the event pump).
#pragma once

#include <cstdint>
#include <string>

#include "copy/copy_front_end.h"
#include "copy/time_left.h"

namespace platix::gui {

class TFmMain;
struct Program;

class MainWindowFrontEnd : public CopyFrontEnd {
public:
    explicit MainWindowFrontEnd(TFmMain& window) : window_(window) {}

    void ShowProgress(const CopyProgress& progress) override;
    void SetProgressBar(int percent) override;
    void ShowPosition(std::int64_t position, std::int64_t total) override;
    // The speed, and next to it the time left at the pace so far.
    void ShowSpeed(const CopySpeed& speed) override;
    // Handles the window's pending events once: Stop, a close, the about box.
    void ProcessEvents() override;
    // The warning task dialog over the main window with Yes and Cancel.
    bool ConfirmOverwrite(const std::string& title, const std::string& instruction,
                          const std::string& content) override;
    void SetStartEnabled(bool enabled) override;
    // Enabling Stop starts the clock of the time left.
    void SetStopEnabled(bool enabled) override;

private:
    TFmMain& window_;
    TimeLeftEstimate timeLeft_;  // started when Stop is enabled
};

// Runs after the start-up on the main window's first showing: the source scan and
// dialog, the target scan and dialog, the header lines, opening source and target
// (a failure ends the program), the names in the labels and the status bar.
// Requests the end of the application when a dialog is left without a choice.
void PrepareCopyJob(Program& program);

// Plugs the selection road and the copy job into the main window.
void ConnectCopyJob(Program& program);

}  // namespace platix::gui
