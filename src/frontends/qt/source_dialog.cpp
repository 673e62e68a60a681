#include "frontends/qt/source_dialog.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "catalogue/entry_display.h"
#include "catalogue/selection_rules.h"
#include "copy/image_format.h"
#include "device/device_io.h"
#include "shell/app_state.h"
#include "shell/event_log.h"
#include "frontends/qt/task_dialog.h"
#include "shell/selection_flow.h"

namespace platix::gui {
TFmChoose::TFmChoose(Program& program) : DriveDialog(program, "FmChoose", QStringLiteral("请选择源......")) {}

QString TFmChoose::AdministratorHint() {
    return QStringLiteral("未找到任何磁盘: 读取磁盘需要管理员权限, 请通过桌面菜单中的 Platix 图标以管理员权限启动本程序.");
}

bool TFmChoose::ChooseSource() {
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
    lbAdminHint->setText(AdministratorHint());
    lbAdminHint->setToolTip(AdministratorHint());
    lbAdminHint->setVisible(noDisks && !HasAdministratorRights());

    exec();

    if (c.SourceSelection > 0) {
        RememberSourceSelection(c.SourceSelection);
        return true;
    }
    return false;
}

void TFmChoose::showEvent(QShowEvent* event) {
    DriveDialog::showEvent(event);
    FormShow();
}

void TFmChoose::FormShow() {
    DriveList->setFocus();
    const int rows = DriveList->topLevelItemCount();
    if (rows > 0) btContinue->setEnabled(true);
    if (const int row = SourcePreselectedRow(rows); row >= 0) SelectRow(row);
}

void TFmChoose::DriveListDblClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    DriveCatalogue& c = app_.Catalogue;
    const std::int64_t k = row + 1;
    if (!c.SourceTable[k].IsFile) return;

    const FileDialogStart start = OpenDialogStart();
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    PrepareFileDialog(dialog, start.FilterIndex, QString::fromStdString(start.Folder));
    QString path;
    int chosenFilter = 0;
    if (!RunFileDialog(dialog, path, chosenFilter)) return;
    RememberOpenDialog(chosenFilter, path.toStdString());

    if (const auto probed = ProbeSourceImage(path.toStdString(), ProbeImageFile)) {
        SetRowTexts(row, SourceImageRow(*probed));
        c.SourceTable[k] = *probed;
        btContinue->setEnabled(true);
        return;
    }
    ShowTaskDialog(this, QStringLiteral("错误"), QStringLiteral("无法打开文件"),
                   QStringLiteral("无法打开所选文件, 它要么已损坏, 要么无法访问."), kTaskIconWarning, kTaskButtonOk);
}

void TFmChoose::btContinueClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    if (ContinueWithSource(app_.Catalogue, row) == ContinueChoice::Taken)
        accept();
    else
        RefuseEmptyDevice();
}

}  // namespace platix::gui
