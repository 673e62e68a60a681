// The source dialog: every disk of the source table and a row for an image file;
// remembers the row chosen, the image opened and the open dialog's folder and filter.
#include "frontends/win32/drive_dialog.h"
#include "frontends/win32/program.h"
#include "frontends/win32/window_base.h"
#include "shell/app_state.h"
#include "shell/drive_dialog_flow.h"
#include "shell/shell_text_table.h"

namespace platix::win32 {
namespace {

class TFmChoose : public DriveDialog {
public:
    explicit TFmChoose(Program& program)
        : DriveDialog(program, "FmChoose", Text(ShellText::ChooseSourcePrompt)), flow_(program.App.Catalogue, *this) {}

    bool Choose() override { return flow_.Choose(); }

    void ShowAdministratorHint(bool shown) override {
        SetWindowText(lbAdminHint, "未找到任何磁盘: 读取磁盘需要管理员权限, 请以管理员身份运行本程序.");
        DriveDialog::ShowAdministratorHint(shown);
    }

    void FormShow() override { flow_.FormShow(); }
    void DriveListDblClick() override { flow_.DoubleClick(); }
    void btContinueClick() override { flow_.Continue(); }
    void EscapePressed() override { flow_.Escape(); }

private:
    SourceDialogFlow flow_;
};

}  // namespace

std::unique_ptr<DriveDialog> MakeSourceDialog(Program& program) { return std::make_unique<TFmChoose>(program); }

}  // namespace platix::win32
