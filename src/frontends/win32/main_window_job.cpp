#include "frontends/win32/main_window_job.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <new>

#include "frontends/win32/drive_dialog.h"
#include "shell/app_copy.h"
#include "shell/app_scan.h"
#include "shell/event_log.h"
#include "shell/progress_texts.h"
#include "shell/settings_store.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/program.h"
#include "frontends/win32/prompts.h"
#include "frontends/win32/window_base.h"

namespace platix::win32 {
namespace {

bool IsChecked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void SetChecked(HWND box, bool checked) { SendMessageW(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0); }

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
    TFmMain& main = *program.FmMain;

    program.FmChoose->ShowScanResult(ScanSourceTable(app));
    if (!program.FmChoose->Choose()) {
        program.RequestEnd();
        return;
    }
    program.fmSelectTarget->ShowScanResult(ScanTargetTable(app, app.Catalogue.SourceSelection));
    if (!program.fmSelectTarget->Choose()) {
        program.RequestEnd();
        return;
    }

    LogRunHeader(app);
    const CopyOpenResult opened = OpenCopyHandles(app);
    if (!opened.Opened) FatalError(app, opened.Text, opened.Caption);

    SetWindowText(main.lbSourceDiskName, app.Source.Name);
    SetWindowText(main.lbTargetdiskname, app.Target.Name);
    main.SetStatusPanel(0, app.Source.Name);
    main.SetStatusPanel(2, app.Target.Name);

    // The level remembered from the last run; it matters only for a compressed image.
    const bool compressed = app.Target.Records;
    SetChecked(main.cbFastLevel, ReadSetting(kFastLevelFile) == "1");
    EnableWindow(main.cbFastLevel, compressed ? TRUE : FALSE);
    app.Level = compressed && IsChecked(main.cbFastLevel) ? CompressionLevel::Fast : CompressionLevel::Exact;
}

void ConnectCopyJob(Program& program) {
    TFmMain& main = *program.FmMain;
    AppState& app = program.App;
    main.AfterStartup = [&program] { PrepareCopyJob(program); };
    app.VerifyAfterWrite = ReadSetting(kVerifyAfterWriteFile) == "1";
    SetChecked(main.cbVerify, app.VerifyAfterWrite);
    // Takes effect with the next Start and is remembered for the next run.
    main.OptionsChanged = [&main, &app] {
        app.VerifyAfterWrite = IsChecked(main.cbVerify);
        WriteSetting(kVerifyAfterWriteFile, app.VerifyAfterWrite ? "1" : "0");
        const bool fast = IsChecked(main.cbFastLevel);
        if (IsWindowEnabled(main.cbFastLevel)) WriteSetting(kFastLevelFile, fast ? "1" : "0");
        app.Level = fast && IsWindowEnabled(main.cbFastLevel) ? CompressionLevel::Fast : CompressionLevel::Exact;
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
