// The main window: source and target names, the event log, the progress of the
// copy, Start and Stop, and the status bar.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "shell/desktop_copy_job.h"
#include "shell/desktop_views.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace platix::gui {

class ClickLabel;
struct Program;

// The window is the view of the desktop flow (shell/desktop_flow.h) and of the copy
// job (shell/desktop_copy_job.h).
class TFmMain : public QMainWindow, public MainWindowView, public CopyJobView {
public:
    // Builds the window; this is the creation handler: first page selected, the
    // desktop's UI font as the form font, the two name labels bold. Wires the
    // event log of program.App to Log_BenchMark.
    explicit TFmMain(Program& program);
    ~TFmMain() override;

    // Header.
    QFrame* Panel3 = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lbSourceDiskName = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lbTargetdiskname = nullptr;
    ClickLabel* lbAbout = nullptr;
    QLabel* lbCopyright = nullptr;
    // The page "复制".
    QTabWidget* pages = nullptr;
    QWidget* TabSheet1 = nullptr;
    QPlainTextEdit* Log_BenchMark = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QProgressBar* pbCurrentTask = nullptr;
    QLabel* lbCurrentPercent = nullptr;
    QLabel* lbSpeed = nullptr;
    QLabel* lbTimeLeft = nullptr;  // next to the speed: "剩余 12:05"
    QLabel* lbCurrentPosition = nullptr;
    // The copy options, one row: every option box of the window goes into OptionsRow.
    QWidget* Options = nullptr;
    QHBoxLayout* OptionsRow = nullptr;
    // Compress with the exact encoder instead of at the fast level; usable only with
    // a compressed image as target.
    QCheckBox* cbExactLevel = nullptr;
    QPushButton* btStop = nullptr;
    QPushButton* btRunBenchmarks = nullptr;
    // "重新选择...": the two dialogs again for the next job; off during a job.
    QPushButton* btChooseAgain = nullptr;
    // "检查镜像...": shown for a compressed image source; off during a job.
    QPushButton* btCheckImage = nullptr;
    // Read the target back after a job and compare it (remembered between runs).
    QCheckBox* cbVerify = nullptr;
    // Copy a disk with its free space (remembered between runs).
    QCheckBox* cbAllSectors = nullptr;
    QCheckBox* cbGrowLast = nullptr;
    // Go past a compressed source image's damaged records; shown only for one.
    QCheckBox* cbSkipDamage = nullptr;
    // Panel 1 shows the source, panel 2 ">>>", panel 3 the target.
    QStatusBar* StatusBar = nullptr;
    std::array<QLabel*, 3> StatusPanels{};

    // The window's copy job: runs on a thread of its own, shown here.
    std::unique_ptr<DesktopCopyJob> Job;

    // The copy job's flow plugs in here: AfterStartup runs once, when the window is
    // first shown, right after ShellStartup; StartCopy runs on every Start click.
    std::function<void()> AfterStartup;
    std::function<void()> StartCopy;
    std::function<void()> ChooseAgain;
    std::function<void()> CheckImage;

    // Appends one line at the end of the event log.
    void AppendLogLine(const QString& line);

    // The view.
    void SetTitle(const std::string& title) override;
    void SetCopyright(const std::string& copyright) override;
    void ApplyStartupLook() override;
    void ShowNames(const std::string& source, const std::string& target) override;
    void SetExactLevelBox(bool checked, bool enabled) override;
    void SetVerifyBox(bool checked) override;
    void SetAllSectorsBox(bool checked) override;
    void SetGrowLastBox(bool checked, bool enabled) override;
    void ShowImageSourceControls(bool shown) override;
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
    void ProcessEvents() override;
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

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildHeader(QWidget* parent);
    void BuildCopyPage();
    void BuildStatusBar();

    Program& program_;
    bool shown_ = false;
};

}  // namespace platix::gui
