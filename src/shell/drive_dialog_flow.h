// The flow of the two selection dialogs, the same for both desktop programs: what
// the list is filled with, which row is preselected, what a click, a double-click
// on the file row and Continue do, and what is remembered. The dialogs forward
// their handlers here and show the outcome through DriveDialogView.
#pragma once

#include <optional>
#include <string>

#include "catalogue/drive_table.h"
#include "shell/desktop_views.h"

namespace platix {

// A click anywhere in the list: Continue is enabled for a row with a capacity text.
void DriveListClicked(DriveDialogView& view);

// The smallest size the dialogs take, and their size when nothing is remembered:
// wider by the device-path column, so that the model column keeps its width.
inline constexpr DialogSize kDriveDialogSize{784, 356};
inline constexpr DialogSize kDriveDialogStartSize{kDriveDialogSize.Width + kDevicePathWidth, kDriveDialogSize.Height};
// A remembered size as stored ("900x420"); nothing for anything else, or for a size
// below kDriveDialogSize or beyond 16384 pixels.
std::optional<DialogSize> ParseDialogSize(const std::string& text);
std::string DialogSizeText(const DialogSize& size);
// Gives the dialog the size remembered under `name` (a settings file), or the
// standard size; and keeps the dialog's size there once it has closed.
void ShowRememberedSize(DriveDialogView& view, const char* name);
void RememberSize(const DriveDialogView& view, const char* name);

class SourceDialogFlow {
public:
    SourceDialogFlow(DriveCatalogue& catalogue, DriveDialogView& view) : catalogue_(catalogue), view_(view) {}

    // ChooseSource: fills the list (the image opened last, when it still probes),
    // hints at administrator rights when no disk was found without them, shows
    // the dialog, remembers the row chosen; true with a choice.
    bool Choose();
    // The preselected row: the last disk, or the row remembered.
    void FormShow();
    // On the file row: the open dialog, then the image probed into the row.
    void DoubleClick();
    void Continue();
    // Escape: on the road to the main window the program ends; when the dialogs run
    // again from the main window, the dialog closes and the pair chosen before stays.
    void Escape();

private:
    DriveCatalogue& catalogue_;
    DriveDialogView& view_;
};

class TargetDialogFlow {
public:
    TargetDialogFlow(DriveCatalogue& catalogue, DriveDialogView& view) : catalogue_(catalogue), view_(view) {}

    // ChooseTarget: fills the list, shows the dialog; true with a choice.
    bool Choose();
    // The file row preselected, Continue disabled.
    void FormShow();
    // On the file row: the save dialog, then the file named (tried and removed).
    void DoubleClick();
    void Continue();
    // "< 返回": leaves the dialog without a target, back to the source dialog.
    void Back();
    // Escape goes back as "< 返回" does; it never ends the program.
    void Escape() { Back(); }
    // The last Choose ended with Back.
    bool WentBack() const { return wentBack_; }

private:
    DriveCatalogue& catalogue_;
    DriveDialogView& view_;
    bool wentBack_ = false;
};

}  // namespace platix
