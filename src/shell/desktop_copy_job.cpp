#include "shell/desktop_copy_job.h"

#include <algorithm>
#include <new>

#include "shell/app_copy.h"
#include "shell/desktop_flow.h"
#include "shell/progress_texts.h"

namespace platix {

FlowEnd PrepareCopyJob(AppState& app, DriveDialogView& source, DriveDialogView& target, MainWindowView& main) {
    const FlowEnd chosen = ChooseSourceAndTarget(app, source, target);
    if (chosen != FlowEnd::GoOn) return chosen;

    LogRunHeader(app);
    const CopyOpenResult opened = OpenCopyHandles(app);
    if (!opened.Opened) return FatalError(app, opened.Text, opened.Caption);
    LogImageDamage(app);

    ShowCopyJob(app, main);
    return FlowEnd::GoOn;
}

void DesktopCopyJob::Start() {
    try {
        StartCopy(app_, *this);
    } catch (const std::bad_alloc&) {
        // No memory for the work buffers: the job has logged its end and given
        // everything back; the window stays usable for another try.
    }
}

void DesktopCopyJob::ShowProgress(const CopyProgress& progress) {
    SetProgressBar(progress.Percent);
    view_.SetPercentText(PercentText(progress.Percent));
    view_.SetSectorText(SectorText(progress.Sector));
}

void DesktopCopyJob::SetProgressBar(int percent) { view_.SetProgressBar(std::clamp(percent, 0, 100)); }

void DesktopCopyJob::ShowPosition(std::int64_t position, std::int64_t total) {
    timeLeft_.Position = position;
    timeLeft_.Total = total;
}

void DesktopCopyJob::ShowSpeed(const CopySpeed& speed) {
    view_.SetSpeedText(SpeedText(speed));
    view_.SetTimeLeftText(TimeLeftText(timeLeft_, NowMs()));
}

void DesktopCopyJob::ProcessEvents() { view_.ProcessEvents(); }

bool DesktopCopyJob::ConfirmOverwrite(const std::string& title, const std::string& instruction,
                                      const std::string& content) {
    return view_.ConfirmOverwrite(title, instruction, content);
}

void DesktopCopyJob::SetStartEnabled(bool enabled) { view_.SetStartEnabled(enabled); }

void DesktopCopyJob::SetStopEnabled(bool enabled) {
    if (enabled) {
        StartTimeLeft(timeLeft_, NowMs());
        view_.SetTimeLeftText("");
    }
    view_.SetStopEnabled(enabled);
}

bool MainWindowCloses(AppState& app, CopyJobView& view) {
    if (app.CopyRunning && !view.StartEnabled() && !app.CloseRequested && !view.AskStopCopyAndQuit()) return false;
    // RequestClose closes source and target unless a job runs.
    return RequestClose(app);
}

bool CloseWaitsForStart(const AppState& app, bool startEnabled) { return startEnabled && app.CloseRequested; }

}  // namespace platix
