// The copy job on the main window of both desktop programs: the flow after the
// start-up (the two dialogs, the log's header, opening source and target, the
// names shown), the engine's front end on the window (progress, speed and time
// left, Start and Stop, the overwrite question, the event pump), and closing the
// window while a job may run. The window shows it all through CopyJobView.
#pragma once

#include <cstdint>
#include <string>

#include "copy/copy_front_end.h"
#include "copy/time_left.h"
#include "shell/app_state.h"
#include "shell/desktop_views.h"
#include "shell/event_log.h"

namespace platix {

// Runs on the main window's first showing, after the start-up: the source scan and
// dialog, the target scan and dialog, the header lines, opening source and target,
// their names in the window. Quit when a dialog was left without a choice; Fatal,
// already shown, when source or target does not open.
FlowEnd PrepareCopyJob(AppState& app, DriveDialogView& source, DriveDialogView& target, MainWindowView& main);

class DesktopCopyJob : public CopyFrontEnd {
public:
    DesktopCopyJob(AppState& app, CopyJobView& view) : app_(app), view_(view) {}

    // A click on Start: one job on the run's source and target.
    void Start();

    void ShowProgress(const CopyProgress& progress) override;
    void SetProgressBar(int percent) override;
    void ShowPosition(std::int64_t position, std::int64_t total) override;
    // The speed, and next to it the time left at the pace so far.
    void ShowSpeed(const CopySpeed& speed) override;
    void ProcessEvents() override;
    bool ConfirmOverwrite(const std::string& title, const std::string& instruction,
                          const std::string& content) override;
    void SetStartEnabled(bool enabled) override;
    // Enabling Stop starts the clock of the time left.
    void SetStopEnabled(bool enabled) override;

private:
    AppState& app_;
    CopyJobView& view_;
    TimeLeftEstimate timeLeft_;  // started when Stop is enabled
};

// The close box or Alt+F4 on the main window; true when it closes now, with source
// and target closed. A job under way (Start disabled) is stopped only when the user
// says so; the overwrite question, asked with Start still enabled, is no job yet.
// During a job the loop may be inside its event pump: it stops first, closes the
// handles when it has ended, and the window closes when Start is enabled again.
bool MainWindowCloses(AppState& app, CopyJobView& view);
// Start is enabled again: true when a close waits for the end of the job that
// has just ended.
bool CloseWaitsForStart(const AppState& app, bool startEnabled);

}  // namespace platix
