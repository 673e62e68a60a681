// The source and target selection dialogs: a white top band with the program name,
// the drive list (a report-style list view), the bottom band with the prompt, the
// copyright line, the disk utility link and Continue, and a status bar for the
// scan's count. What they decide comes from shell/drive_dialog_flow.h; a dialog is
// the view of its flow.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "catalogue/drive_table.h"
#include "frontends/win32/window_base.h"
#include "shell/desktop_views.h"

namespace platix {
struct AppState;
}

namespace platix::win32 {

struct Program;

class DriveDialog : public Window, public DriveDialogView {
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
    // "< 返回", shown by the target dialog only.
    HWND btBack = nullptr;
    HWND StatusBar = nullptr;

    // The handlers.
    virtual void FormShow() = 0;
    void DriveListClick();
    virtual void DriveListDblClick() = 0;
    virtual void btContinueClick() = 0;
    virtual void btBackClick() {}
    void DriveListKeyDown(int key);
    // Escape, as the dialog's flow decides.
    virtual void EscapePressed() = 0;
    void lbDiskManagementClick();

    std::array<std::string, 6> RowTexts(int row) const;
    std::string StatusText() const;

    // The view.
    void SetTitles(const std::string& caption, const std::string& programName, const std::string& copyright) override;
    void ShowScanResult(const std::string& text) override;
    void FillList(const DriveTable& table, std::int64_t count, const DriveRow& fileRow) override;
    void SetRowTexts(int row, const DriveRow& texts) override;
    DriveRow RowTextsOf(int row) const override { return RowTexts(row); }
    int RowCount() const override;
    int SelectedRow() const override;
    void SelectRow(int row) override;
    void FocusList() override;
    void SetContinueEnabled(bool enabled) override;
    void ShowAdministratorHint(bool shown) override;
    // Shows the dialog modally; FormShow runs first.
    void RunModal() override;
    // Closes the dialog with a choice.
    void Accept() override;
    void CloseWithoutChoice() override;
    void EndProgram() override;
    // In 96-DPI pixels.
    DialogSize ClientSize() const override;
    void SetClientSize(const DialogSize& size) override;
    std::optional<PickedFile> AskForFile(bool save, const FileDialogStart& start) override;
    void ShowFileError(const std::string& instruction, const std::string& content) override;
    void ShowRefusal(const std::string& text, const std::string& caption, const char* kind) override;

protected:
    void Layout();
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DpiChanged() override;

    Program& program_;
    AppState& app_;

private:
    void CreateFonts();
    void DeleteFonts();
    void SetColumnWidths();
    void Paint();

    HFONT formFont_ = nullptr;
    HFONT nameFont_ = nullptr;
    HFONT linkFont_ = nullptr;
    int topBand_ = 0;
    bool done_ = true;
};

std::unique_ptr<DriveDialog> MakeSourceDialog(Program& program);
std::unique_ptr<DriveDialog> MakeTargetDialog(Program& program);

}  // namespace platix::win32
