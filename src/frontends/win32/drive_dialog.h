// The source and target selection dialogs: a white top band with the program name,
// the drive list (a report-style list view), the bottom band with the prompt, the
// copyright line, the disk utility link and Continue, and a status bar for the
// scan's count. What they decide comes from shell/selection_flow.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "catalogue/drive_table.h"
#include "frontends/win32/window_base.h"

namespace platix {
struct AppState;
}

namespace platix::win32 {

struct Program;

class DriveDialog : public Window {
public:
    // Builds the layout; `prompt` is the text of Label2. Also the creation handler:
    // form font, list look, link colours.
    DriveDialog(Program& program, const char* name, const std::string& prompt);
    ~DriveDialog() override;

    HWND lbProgramName = nullptr;
    HWND DriveList = nullptr;
    HWND Label2 = nullptr;
    HWND lbCopyright = nullptr;
    // Shown only when no disk was found and the program lacks the rights to see any.
    HWND lbAdminHint = nullptr;
    HWND lbDiskManagement = nullptr;
    HWND btContinue = nullptr;
    HWND StatusBar = nullptr;

    // Fills the list, shows the dialog modally and returns true when an entry was
    // chosen (ChooseSource, ChooseTarget).
    virtual bool Choose() = 0;
    // Caption, program name and copyright line (ShellStartup).
    void SetTitles(const std::string& caption, const std::string& programName, const std::string& copyright);
    // The scan's "找到磁盘: ..." line as the status bar's single panel.
    void ShowScanResult(const std::string& text);

    // The handlers.
    virtual void FormShow() = 0;
    void DriveListClick();
    virtual void DriveListDblClick() = 0;
    virtual void btContinueClick() = 0;
    void DriveListKeyDown(int key);
    void lbDiskManagementClick();

    int RowCount() const;
    // The 0-based index of the selected row, or -1.
    int SelectedRow() const;
    // Selects `row` and makes it the focused row, without running DriveListClick.
    void SelectRow(int row);
    std::array<std::string, 6> RowTexts(int row) const;
    std::string StatusText() const;

protected:
    void FillList(const DriveTable& table, std::int64_t count, const std::array<std::string, 6>& fileRow);
    void SetRowTexts(int row, const std::array<std::string, 6>& texts);
    // Shows the dialog modally; FormShow runs first.
    void RunDialog();
    // Closes the dialog with a choice.
    void Accept();
    // The "too small" box of Continue.
    void RefuseEmptyDevice();
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    Program& program_;
    AppState& app_;

private:
    void Paint();

    HFONT formFont_ = nullptr;
    HFONT nameFont_ = nullptr;
    HFONT linkFont_ = nullptr;
    bool done_ = true;
};

std::unique_ptr<DriveDialog> MakeSourceDialog(Program& program);
std::unique_ptr<DriveDialog> MakeTargetDialog(Program& program);

}  // namespace platix::win32
