// The target dialog: every disk of the target table but the source disk, and a
// row for naming a new image file; remembers the save dialog's folder and filter.
#include "catalogue/selection_rules.h"
#include "frontends/win32/drive_dialog.h"
#include "shell/app_state.h"
#include "shell/selection_flow.h"
#include "frontends/win32/program.h"
#include "frontends/win32/prompts.h"

namespace platix::win32 {
namespace {

class TfmSelectTarget : public DriveDialog {
public:
    explicit TfmSelectTarget(Program& program) : DriveDialog(program, "fmSelectTarget", "请选择目标......") {}

    bool Choose() override {
        DriveCatalogue& c = app_.Catalogue;
        FillList(c.TargetTable, c.TargetTableCount, EmptyFileRow());
        RunDialog();
        return c.TargetSelection > 0;
    }

    void FormShow() override {
        SetFocus(DriveList);
        if (const int row = TargetPreselectedRow(RowCount()); row >= 0) SelectRow(row);
        EnableWindow(btContinue, FALSE);
    }

    void DriveListDblClick() override {
        const int row = SelectedRow();
        if (row < 0) return;
        DriveCatalogue& c = app_.Catalogue;
        const std::int64_t k = row + 1;
        if (!c.TargetTable[k].IsFile) return;

        const FileDialogStart start = SaveDialogStart();
        FileDialogRequest request{true, static_cast<int>(start.FilterIndex), start.Folder, {}};
        if (!RunFileDialog(hwnd_, request)) return;
        RememberSaveDialog(request.FilterIndex, request.Path);

        const TargetFileNaming naming = NameTargetFile(c, k, request.Path);
        if (!naming.Accepted) {
            ShowTaskDialog(hwnd_, "错误", naming.Instruction, naming.Content, kTaskIconWarning, kTaskButtonOk);
            return;
        }
        SetRowTexts(row, NamedTargetFileRow(RowTexts(row), request.Path));
        EnableWindow(btContinue, TRUE);
    }

    void btContinueClick() override {
        const int row = SelectedRow();
        if (row < 0) return;
        switch (ContinueWithTarget(app_.Catalogue, row)) {
            case ContinueChoice::Taken: Accept(); break;
            case ContinueChoice::EmptyDevice: RefuseEmptyDevice(); break;
            case ContinueChoice::TooSmall:
                // Like the refusal of an empty device: a box of its own, the dialog stays open.
                ShowMessageBox(nullptr, TargetTooSmallText(app_.Catalogue.Source(), app_.Catalogue.TargetTable[row + 1]),
                               "目标磁盘太小", MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
                break;
        }
    }
};

}  // namespace

std::unique_ptr<DriveDialog> MakeTargetDialog(Program& program) { return std::make_unique<TfmSelectTarget>(program); }

}  // namespace platix::win32
