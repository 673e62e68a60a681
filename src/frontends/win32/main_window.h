// The main window: source and target names, the event log, the progress of the
// copy, Start and Stop, and the status bar.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontends/win32/window_base.h"
#include "shell/desktop_copy_job.h"
#include "shell/desktop_views.h"

namespace platix::win32 {

struct Program;

// The window is the view of the desktop flow (shell/desktop_flow.h) and of the copy
// job (shell/desktop_copy_job.h).
class TFmMain : public Window, public MainWindowView, public CopyJobView {
public:
    // Creates the window hidden; this is the creation handler: first page selected,
    // the form font, the two name labels bold. Wires the event log of program.App to
    // Log_BenchMark.
    explicit TFmMain(Program& program);
    ~TFmMain() override;

    // Header.
    HWND Label1 = nullptr;
    HWND lbSourceDiskName = nullptr;
    HWND Label2 = nullptr;
    HWND lbTargetdiskname = nullptr;
    HWND lbAbout = nullptr;
    HWND lbCopyright = nullptr;
    // The page "复制".
    HWND pages = nullptr;
    HWND TabSheet1 = nullptr;
    HWND Log_BenchMark = nullptr;
    HWND GroupBox2 = nullptr;
    HWND pbCurrentTask = nullptr;
    HWND lbCurrentPercent = nullptr;
    HWND lbSpeed = nullptr;
    HWND lbTimeLeft = nullptr;  // next to the speed: "剩余 12:05"
    HWND lbCurrentPosition = nullptr;
    HWND btStop = nullptr;
    HWND btRunBenchmarks = nullptr;
    // "重新选择...": the two dialogs again for the next job; off during a job.
    HWND btChooseAgain = nullptr;
    // Copy options, remembered between runs: read the target back after a job; the
    // exact encoder instead of the fast level (enabled only for a compressed image target).
    HWND cbVerify = nullptr;
    HWND cbExactLevel = nullptr;
    // Copy a disk with its free space (remembered between runs).
    HWND cbAllSectors = nullptr;
    HWND cbGrowLast = nullptr;
    // Every option box of the page, in the order the options row shows them.
    std::vector<HWND> OptionBoxes;
    // Panel 1 shows the source, panel 2 ">>>", panel 3 the target.
    HWND StatusBar = nullptr;

    // The window's copy job: runs on a thread of its own, shown here.
    std::unique_ptr<DesktopCopyJob> Job;

    // The copy job's flow plugs in here: AfterStartup runs once, on the first
    // showing, right after ShellStartup; StartCopy runs on every Start click.
    std::function<void()> AfterStartup;
    std::function<void()> StartCopy;
    std::function<void()> ChooseAgain;
    // A click on one of the copy options; the box's new state is already set.
    std::function<void()> OptionsChanged;

    // The first showing: FormShow, then the window appears unless the program ends.
    void Show();
    void AppendLogLine(const std::string& line);
    void SetStatusPanel(int panel, const std::string& text);
    std::string StatusPanelText(int panel) const;
    // The view. The start-up look: grey bold copyright, blue underlined link, bold
    // status bar.
    void SetTitle(const std::string& title) override;
    void SetCopyright(const std::string& copyright) override;
    void ApplyStartupLook() override;
    void ShowNames(const std::string& source, const std::string& target) override;
    void SetExactLevelBox(bool checked, bool enabled) override;
    void SetVerifyBox(bool checked) override;
    void SetAllSectorsBox(bool checked) override;
    void SetGrowLastBox(bool checked, bool enabled) override;
    void SetProgressBar(int percent) override;
    void SetPercentText(const std::string& text) override;
    void SetSectorText(const std::string& text) override;
    void SetSpeedText(const std::string& text) override;
    void SetTimeLeftText(const std::string& text) override;
    // Enabling Start finishes a close that waited for the end of the job.
    void SetStartEnabled(bool enabled) override;
    bool StartEnabled() const override;
    void SetStopEnabled(bool enabled) override;
    void SetOptionsEnabled(bool enabled) override;
    void ShowMessage(const std::string& title, const std::string& instruction, const std::string& content, int icon,
                     const char* kind) override;
    // Handles every pending message once with a PeekMessage loop.
    void ProcessEvents() override;
    // Cancel is the default.
    bool ConfirmOverwrite(const std::string& title, const std::string& instruction,
                          const std::string& content) override;
    bool AskStopCopyAndQuit() override;

    // The handlers.
    void FormShow();
    void FormClose();
    void btRunBenchmarksClick();
    void btStopClick();
    void btChooseAgainClick();
    void lbAboutClick();
    // The close box, Alt+F4: asks during a copy, stops it first, then closes.
    void CloseRequested();

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DpiChanged() override;

private:
    void CreateFonts();
    void SetStatusParts();
    void BuildHeader();
    void BuildCopyPage();
    void Layout();
    LRESULT ColourStatic(HDC dc, HWND control);
    void Paint();

    Program& program_;
    HFONT formFont_ = nullptr;
    HFONT boldFont_ = nullptr;
    HFONT linkFont_ = nullptr;
    HFONT largeFont_ = nullptr;
    int headerHeight_ = 0;
    bool startupLook_ = false;
    // The window was closed while a copy ran: close it when the job is over.
    bool closed_ = false;
    // Whether the exact encoder's box was usable before a job disabled the options.
    bool exactLevelUsable_ = false;
    bool growLastUsable_ = false;
};

}  // namespace platix::win32
