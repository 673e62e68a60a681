#include "frontends/win32/main_window_job.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <new>

#include "frontends/win32/drive_dialog.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/program.h"
#include "frontends/win32/prompts.h"
#include "frontends/win32/window_base.h"
#include "shell/app_copy.h"
#include "shell/desktop_flow.h"
#include "shell/event_log.h"
#include "shell/progress_texts.h"

namespace platix::win32 {
namespace {

bool IsChecked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

void MainWindowFrontEnd::ShowProgress(const CopyProgress& progress) {
    SetProgressBar(progress.Percent);
    SetWindowText(window_.lbCurrentPercent, PercentText(progress.Percent));
    SetWindowText(window_.lbCurrentPosition, SectorText(progress.Sector));
}

void MainWindowFrontEnd::SetProgressBar(int percent) {
    SendMessageW(window_.pbCurrentTask, PBM_SETPOS, static_cast<WPARAM>(std::clamp(percent, 0, 100)), 0);
}

void MainWindowFrontEnd::ShowPosition(std::int64_t position, std::int64_t total) {
    timeLeft_.Position = position;
    timeLeft_.Total = total;
}

void MainWindowFrontEnd::ShowSpeed(const CopySpeed& speed) {
    SetWindowText(window_.lbSpeed, SpeedText(speed));
    SetWindowText(window_.lbTimeLeft, TimeLeftText(timeLeft_, NowMs()));
}

void MainWindowFrontEnd::ProcessEvents() { PumpPendingMessages(); }

bool MainWindowFrontEnd::ConfirmOverwrite(const std::string& title, const std::string& instruction,
                                          const std::string& content) {
    return ShowTaskDialog(window_.Handle(), title, instruction, content, kTaskIconWarning,
                          kTaskButtonYes + kTaskButtonCancel, kTaskResultCancel) == kTaskResultYes;
}

void MainWindowFrontEnd::SetStartEnabled(bool enabled) { window_.SetStartEnabled(enabled); }

void MainWindowFrontEnd::SetStopEnabled(bool enabled) {
    if (enabled) {
        StartTimeLeft(timeLeft_, NowMs());
        SetWindowText(window_.lbTimeLeft, "");
    }
    window_.SetStopEnabled(enabled);
}

void PrepareCopyJob(Program& program) {
    AppState& app = program.App;

    const FlowEnd chosen = ChooseSourceAndTarget(app, *program.FmChoose, *program.fmSelectTarget);
    if (chosen != FlowEnd::GoOn) return program.EndFlow(chosen);

    LogRunHeader(app);
    const CopyOpenResult opened = OpenCopyHandles(app);
    if (!opened.Opened) return program.EndFlow(FatalError(app, opened.Text, opened.Caption));

    ShowCopyJob(app, *program.FmMain);
}

void ConnectCopyJob(Program& program) {
    TFmMain& main = *program.FmMain;
    AppState& app = program.App;
    main.AfterStartup = [&program] { PrepareCopyJob(program); };
    ShowRememberedVerify(app, main);
    main.OptionsChanged = [&main, &app] {
        VerifyChosen(app, IsChecked(main.cbVerify));
        FastLevelChosen(app, IsChecked(main.cbFastLevel), IsWindowEnabled(main.cbFastLevel) != FALSE);
    };
    auto front = std::make_shared<MainWindowFrontEnd>(main);
    main.StartCopy = [&app, front] {
        try {
            StartCopy(app, *front);
        } catch (const std::bad_alloc&) {
            // No memory for the work buffers: the job has logged its end and given
            // everything back; the window stays usable for another try.
        }
    };
}

}  // namespace platix::win32
