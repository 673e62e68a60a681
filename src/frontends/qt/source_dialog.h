// The source selection dialog: every disk of the source table and a row for an
// image file; remembers the row chosen, the image opened and the open dialog's
// folder and filter (shell/drive_dialog_flow.h decides, this dialog shows).
#pragma once

#include "frontends/qt/drive_dialog.h"
#include "shell/drive_dialog_flow.h"

namespace platix::gui {

class TFmChoose : public DriveDialog {
public:
    explicit TFmChoose(Program& program);

    // Fills the list from the source table, shows the dialog modally and returns
    // true when a source was chosen (the source selection is then 1 or more).
    bool ChooseSource();
    bool Choose() override { return ChooseSource(); }

    // The handlers.
    void FormShow();
    void DriveListDblClick() override;
    void btContinueClick() override;
    void EscapePressed() override { flow_.Escape(); }

    // The sentence shown when no disk was found for want of administrator rights.
    static QString AdministratorHint();
    void ShowAdministratorHint(bool shown) override;
    std::optional<PickedFile> AskForFile(bool save, const FileDialogStart& start) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    SourceDialogFlow flow_;
};

}  // namespace platix::gui
