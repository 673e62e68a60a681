// The source selection dialog: every disk of the source table and a row for an
// image file; remembers the row chosen, the image opened and the open dialog's
// folder and filter.
#pragma once

#include "frontends/qt/drive_dialog.h"

namespace platix::gui {

class TFmChoose : public DriveDialog {
public:
    explicit TFmChoose(Program& program);

    // Fills the list from the source table, shows the dialog modally and returns
    // true when a source was chosen (the source selection is then 1 or more).
    bool ChooseSource();

    // The handlers.
    void FormShow();
    void DriveListDblClick() override;
    void btContinueClick() override;

    // The sentence shown when no disk was found for want of administrator rights.
    static QString AdministratorHint();

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace platix::gui
