// What the desktop presenter asks of the windows: small views that the Qt program
// and platix.exe implement with their own widgets. The presenter decides what is
// shown, enabled, asked and remembered; a view only shows it and answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/drive_table.h"
#include "shell/selection_flow.h"

namespace platix {

// A file the user picked in an open or save dialog, with the dialog's 1-based filter.
struct PickedFile {
    std::string Path;
    int FilterIndex = 1;
};

// A window's size in unscaled pixels.
struct DialogSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const DialogSize&) const = default;
};

// The source or target selection dialog.
class DriveDialogView {
public:
    virtual ~DriveDialogView() = default;

    // Caption, program-name label and copyright label.
    virtual void SetTitles(const std::string& caption, const std::string& programName,
                           const std::string& copyright) = 0;
    // The scan's "找到磁盘: ..." line as the status bar's single panel.
    virtual void ShowScanResult(const std::string& text) = 0;

    // Refills the list from entries 1 to `count` of `table`; the file entry is shown
    // by `fileRow`.
    virtual void FillList(const DriveTable& table, std::int64_t count, const DriveRow& fileRow) = 0;
    virtual void SetRowTexts(int row, const DriveRow& texts) = 0;
    virtual DriveRow RowTextsOf(int row) const = 0;
    virtual int RowCount() const = 0;
    // The 0-based index of the selected row, or -1.
    virtual int SelectedRow() const = 0;
    // Selects `row` and makes it the focused row, without running the click handler.
    virtual void SelectRow(int row) = 0;
    virtual void FocusList() = 0;
    virtual void SetContinueEnabled(bool enabled) = 0;
    // The hint that reading disks needs administrator rights.
    virtual void ShowAdministratorHint(bool shown) = 0;

    // Runs the dialog's flow (ChooseSource, ChooseTarget): fills the list, shows
    // the dialog modally, returns true when an entry was chosen.
    virtual bool Choose() = 0;
    // Shows the dialog modally until it is closed, with a choice or without.
    virtual void RunModal() = 0;
    // Closes the dialog with the choice made.
    virtual void Accept() = 0;
    // Closes the dialog without a choice.
    virtual void CloseWithoutChoice() = 0;
    // The dialog was left with "< 返回": back to the dialog before it.
    virtual bool WentBack() const { return false; }
    // Escape in the source dialog on the road to the main window: the dialog closes
    // and the end of the program is requested.
    virtual void EndProgram() = 0;

    // The client area's size in unscaled pixels (96 DPI, or the toolkit's logical
    // pixels), and a new one for it.
    virtual DialogSize ClientSize() const = 0;
    virtual void SetClientSize(const DialogSize& size) = 0;

    // True while the dialogs run again from the main window after a job: a way out
    // of them keeps the pair chosen before, and the program goes on.
    bool ChoosingAgain = false;

    // The open dialog (source) or the save dialog (target), owned by this dialog,
    // started at `start`; nothing when the user cancels.
    virtual std::optional<PickedFile> AskForFile(bool save, const FileDialogStart& start) = 0;
    // A warning task dialog over this dialog, titled "错误", with one OK button.
    virtual void ShowFileError(const std::string& instruction, const std::string& content) = 0;
    // A message box owned by no window, with the information icon and one OK button.
    // `kind` names the box for the programs' tests ("EmptyDeviceBox", "SmallDiskBox").
    virtual void ShowRefusal(const std::string& text, const std::string& caption, const char* kind) = 0;
};

// The main window.
class MainWindowView {
public:
    virtual ~MainWindowView() = default;

    // The window's caption and the application's title.
    virtual void SetTitle(const std::string& title) = 0;
    virtual void SetCopyright(const std::string& copyright) = 0;
    // The looks start-up gives: grey bold copyright, the about link, a bold status bar.
    virtual void ApplyStartupLook() = 0;
    // Source and target in the header labels and in status panels 1 and 3.
    virtual void ShowNames(const std::string& source, const std::string& target) = 0;
    // The exact encoder's box (off: the fast level); it matters only for a compressed image.
    virtual void SetExactLevelBox(bool checked, bool enabled) = 0;
    virtual void SetVerifyBox(bool checked) = 0;
    // "逐扇区复制 (包括空闲空间)": a disk source is copied with its free space.
    virtual void SetAllSectorsBox(bool checked) = 0;
    // "扩展最后一个分区": usable only for a disk target larger than a source that
    // holds a partition table.
    virtual void SetGrowLastBox(bool checked, bool enabled) = 0;
    // What a compressed image file as source adds: the box "跳过损坏的记录" (shown
    // unticked) and "检查镜像...". A window without them keeps this default.
    virtual void ShowImageSourceControls(bool shown) { (void)shown; }
};

// The main window's part in a copy job: the progress widgets, Start and Stop, the
// options, the questions over the window. Called on the window's thread only.
class CopyJobView {
public:
    virtual ~CopyJobView() = default;

    // The progress bar, 0 to 100.
    virtual void SetProgressBar(int percent) = 0;
    virtual void SetPercentText(const std::string& text) = 0;
    virtual void SetSectorText(const std::string& text) = 0;
    virtual void SetSpeedText(const std::string& text) = 0;
    virtual void SetTimeLeftText(const std::string& text) = 0;
    virtual void SetStartEnabled(bool enabled) = 0;
    virtual bool StartEnabled() const = 0;
    // Enabling Stop also gives it the keyboard focus.
    virtual void SetStopEnabled(bool enabled) = 0;
    // The copy options' boxes and the action that chooses source and target again:
    // they cannot change while a job runs.
    virtual void SetOptionsEnabled(bool enabled) = 0;
    // A task dialog over the window with one OK button; `icon` is one of the
    // kTaskIcon codes (shell/task_dialog_codes.h). `kind` names it for the tests.
    virtual void ShowMessage(const std::string& title, const std::string& instruction, const std::string& content,
                             int icon, const char* kind) = 0;
    // Handles the window's pending events once: Stop, a close, the about box.
    virtual void ProcessEvents() = 0;
    // The warning task dialog over the window with Yes and Cancel; true only for Yes.
    virtual bool ConfirmOverwrite(const std::string& title, const std::string& instruction,
                                  const std::string& content) = 0;
    // "正在复制: 要停止复制并退出吗?" over the window; true only for "停止并退出".
    virtual bool AskStopCopyAndQuit() = 0;
};

}  // namespace platix
