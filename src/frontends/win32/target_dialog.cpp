// The target dialog: every disk of the target table but the source disk, and a
// row for naming a new image file; remembers the save dialog's folder and filter.
#include "frontends/win32/drive_dialog.h"
#include "frontends/win32/program.h"
#include "shell/app_state.h"
#include "shell/drive_dialog_flow.h"
#include "shell/shell_text_table.h"

namespace platix::win32 {
namespace {

class TfmSelectTarget : public DriveDialog {
public:
    explicit TfmSelectTarget(Program& program)
        : DriveDialog(program, "fmSelectTarget", Text(ShellText::ChooseTargetPrompt)),
          flow_(program.App.Catalogue, *this) {
        ShowWindow(btBack, SW_SHOW);
        Layout();
    }

    bool Choose() override { return flow_.Choose(); }
    void FormShow() override { flow_.FormShow(); }
    void DriveListDblClick() override { flow_.DoubleClick(); }
    void btContinueClick() override { flow_.Continue(); }
    void EscapePressed() override { flow_.Escape(); }
    void btBackClick() override { flow_.Back(); }
    bool WentBack() const override { return flow_.WentBack(); }

private:
    TargetDialogFlow flow_;
};

}  // namespace

std::unique_ptr<DriveDialog> MakeTargetDialog(Program& program) { return std::make_unique<TfmSelectTarget>(program); }

}  // namespace platix::win32
