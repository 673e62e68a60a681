/*
 * Shows the source selection and hands its events to flow_, which makes the decisions. Showing the
 * dialog, a double click, Continue and Escape each call one method of the flow, and AskForFile
 * returns the image path picked by the user.
 */
#include "frontends/qt/source_dialog.h"

#include <QFileDialog>
#include <QLabel>

#include "frontends/qt/program.h"
#include "frontends/qt/shell_words.h"
#include "shell/app_state.h"

namespace platix::gui {
TFmChoose::TFmChoose(Program& program)
    : DriveDialog(program, "FmChoose", Words(ShellText::ChooseSourcePrompt)), flow_(program.App.Catalogue, *this) {}

QString TFmChoose::AdministratorHint() {
    return QStringLiteral("未找到任何磁盘: 读取磁盘需要管理员权限, 请通过桌面菜单中的 Platix 图标以管理员权限启动本程序.");
}

void TFmChoose::ShowAdministratorHint(bool shown) {
    lbAdminHint->setText(AdministratorHint());
    lbAdminHint->setToolTip(AdministratorHint());
    lbAdminHint->setVisible(shown);
}

bool TFmChoose::ChooseSource() { return flow_.Choose(); }

// Runs at every showing, not just the first, so the flow's FormShow must cope with repeated calls.
// The base class handles the event first.
void TFmChoose::showEvent(QShowEvent* event) {
    DriveDialog::showEvent(event);
    FormShow();
}

void TFmChoose::FormShow() { flow_.FormShow(); }

void TFmChoose::DriveListDblClick() { flow_.DoubleClick(); }

// The save flag is ignored, since this dialog only opens existing files. A cancelled dialog gives
// nullopt, so the caller must test the result before using the path.
std::optional<PickedFile> TFmChoose::AskForFile(bool, const FileDialogStart& start) {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    PrepareFileDialog(dialog, start.FilterIndex, QString::fromStdString(start.Folder));
    QString path;
    int chosenFilter = 0;
    if (!RunFileDialog(dialog, path, chosenFilter)) return std::nullopt;
    return PickedFile{path.toStdString(), chosenFilter};
}

void TFmChoose::btContinueClick() { flow_.Continue(); }

}  // namespace platix::gui
