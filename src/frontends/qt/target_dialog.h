// The target selection dialog: every disk of the target table (the source disk
// left out) and a row for naming a new image file; remembers the save dialog's
// folder and filter, nothing else.
#pragma once

#include "frontends/qt/drive_dialog.h"

namespace platix {
struct TDeviceTable;
}

namespace platix::gui {

class TfmSelectTarget : public DriveDialog {
public:
    explicit TfmSelectTarget(Program& program);

    // Fills the list from the target table, shows the dialog modally and returns
    // true when a target was chosen (the target selection is then 1 or more).
    bool ChooseTarget();

    // The handlers.
    void FormShow();
    void DriveListDblClick() override;
    void btContinueClick() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The message box for a disk smaller than the source; the dialog stays open.
    void RefuseSmallDisk(const TDeviceTable& entry);
};

// The extension a name typed without one gets: the selected filter's single
// extension ("img" for the raw filter), else "imgc".
QString DefaultSuffixForFilter(const QString& nameFilter);

}  // namespace platix::gui
