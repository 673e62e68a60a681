// The source dialog: every disk of the source table and a row for an image file;
// remembers the row chosen, the image opened and the open dialog's folder and filter.
#include "catalogue/selection_rules.h"
#include "frontends/win32/drive_dialog.h"
#include "copy/image_format.h"
#include "device/device_io.h"
#include "shell/app_state.h"
#include "shell/selection_flow.h"
#include "frontends/win32/program.h"
#include "frontends/win32/prompts.h"
#include "frontends/win32/window_base.h"

namespace platix::win32 {
namespace {

class TFmChoose : public DriveDialog {
public:
    explicit TFmChoose(Program& program) : DriveDialog(program, "FmChoose", "请选择源......") {}

    bool Choose() override {
        DriveCatalogue& c = app_.Catalogue;
        FillList(c.SourceTable, c.SourceTableCount, EmptyFileRow());
        for (std::int64_t k = 1; k <= c.SourceTableCount; ++k) {
            if (!c.SourceTable[k].IsFile) continue;
            if (const auto probed = RememberedSourceImage()) {
                SetRowTexts(static_cast<int>(k - 1), SourceImageRow(*probed));
                c.SourceTable[k] = *probed;
            }
        }
        const bool noDisks = c.SourceTableCount <= 1;
        SetWindowText(lbAdminHint, "未找到任何磁盘: 读取磁盘需要管理员权限, 请以管理员身份运行本程序.");
        ShowWindow(lbAdminHint, noDisks && !HasAdministratorRights() ? SW_SHOW : SW_HIDE);

        RunDialog();

        if (c.SourceSelection > 0) {
            RememberSourceSelection(c.SourceSelection);
            return true;
        }
        return false;
    }

    void FormShow() override {
        SetFocus(DriveList);
        const int rows = RowCount();
        if (rows > 0) EnableWindow(btContinue, TRUE);
        if (const int row = SourcePreselectedRow(rows); row >= 0) SelectRow(row);
    }

    void DriveListDblClick() override {
        const int row = SelectedRow();
        if (row < 0) return;
        DriveCatalogue& c = app_.Catalogue;
        const std::int64_t k = row + 1;
        if (!c.SourceTable[k].IsFile) return;

        const FileDialogStart start = OpenDialogStart();
        FileDialogRequest request{false, static_cast<int>(start.FilterIndex), start.Folder, {}};
        if (!RunFileDialog(hwnd_, request)) return;
        RememberOpenDialog(request.FilterIndex, request.Path);

        if (const auto probed = ProbeSourceImage(request.Path, ProbeImageFile)) {
            SetRowTexts(row, SourceImageRow(*probed));
            c.SourceTable[k] = *probed;
            EnableWindow(btContinue, TRUE);
            return;
        }
        ShowTaskDialog(hwnd_, "错误", "无法打开文件", "无法打开所选文件, 它要么已损坏, 要么无法访问.", kTaskIconWarning,
                       kTaskButtonOk);
    }

    void btContinueClick() override {
        const int row = SelectedRow();
        if (row < 0) return;
        if (ContinueWithSource(app_.Catalogue, row) == ContinueChoice::Taken)
            Accept();
        else
            RefuseEmptyDevice();
    }
};

}  // namespace

std::unique_ptr<DriveDialog> MakeSourceDialog(Program& program) { return std::make_unique<TFmChoose>(program); }

}  // namespace platix::win32
