// The main window: source and target names, the event log, the progress of the
// copy, Start and Stop, and the status bar.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QCheckBox;
class QStatusBar;
class QTabWidget;

namespace platix::gui {

class ClickLabel;
struct Program;

class TFmMain : public QMainWindow {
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
    // Compress at the fast level; usable only with a compressed image as target.
    QCheckBox* cbFastLevel = nullptr;
    QPushButton* btStop = nullptr;
    QPushButton* btRunBenchmarks = nullptr;
    // Read the target back after a job and compare it (remembered between runs).
    QCheckBox* cbVerify = nullptr;
    // Panel 1 shows the source, panel 2 ">>>", panel 3 the target.
    QStatusBar* StatusBar = nullptr;
    std::array<QLabel*, 3> StatusPanels{};

    // The copy job's flow plugs in here: AfterStartup runs once, when the window is
    // first shown, right after ShellStartup; StartCopy runs on every Start click.
    std::function<void()> AfterStartup;
    std::function<void()> StartCopy;

    void SetStartEnabled(bool enabled);
    // Appends one line at the end of the event log.
    void AppendLogLine(const QString& line);

    // The handlers.
    void FormShow();
    void FormClose();
    void btRunBenchmarksClick();
    void btStopClick();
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
    // The window was closed while a copy ran: close it when the job is over.
    bool closeAfterCopy_ = false;
};

}  // namespace platix::gui
