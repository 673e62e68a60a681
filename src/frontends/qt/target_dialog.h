// The target selection dialog: every disk of the target table (the source disk
// left out) and a row for naming a new image file; remembers the save dialog's
// folder and filter, nothing else (shell/drive_dialog_flow.h decides, this dialog
// shows).
#pragma once

#include "frontends/qt/drive_dialog.h"
#include "shell/drive_dialog_flow.h"

namespace platix::gui {

class TfmSelectTarget : public DriveDialog {
public:
    explicit TfmSelectTarget(Program& program);

    // Fills the list from the target table, shows the dialog modally and returns
    // true when a target was chosen (the target selection is then 1 or more).
    bool ChooseTarget();
    bool Choose() override { return ChooseTarget(); }

    // The handlers.
    void FormShow();
    void DriveListDblClick() override;
    void btContinueClick() override;
    void EscapePressed() override { flow_.Escape(); }
    void btBackClick();
    bool WentBack() const override { return flow_.WentBack(); }

    std::optional<PickedFile> AskForFile(bool save, const FileDialogStart& start) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TargetDialogFlow flow_;
};

// The extension a name typed without one gets: the selected filter's single
// extension ("img" for the raw filter), else "imgc".
QString DefaultSuffixForFilter(const QString& nameFilter);

}  // namespace platix::gui
