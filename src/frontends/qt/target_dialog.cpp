#include "frontends/qt/target_dialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include "catalogue/selection_rules.h"
#include "shell/app_state.h"
#include "frontends/qt/task_dialog.h"
#include "shell/selection_flow.h"

namespace platix::gui {

TfmSelectTarget::TfmSelectTarget(Program& program)
    : DriveDialog(program, "fmSelectTarget", QStringLiteral("请选择目标......")) {}

bool TfmSelectTarget::ChooseTarget() {
    DriveCatalogue& c = app_.Catalogue;
    FillList(c.TargetTable, c.TargetTableCount, EmptyFileRow());
    exec();
    return c.TargetSelection > 0;
}

void TfmSelectTarget::showEvent(QShowEvent* event) {
    DriveDialog::showEvent(event);
    FormShow();
}

void TfmSelectTarget::FormShow() {
    DriveList->setFocus();
    const int rows = DriveList->topLevelItemCount();
    if (const int row = TargetPreselectedRow(rows); row >= 0) SelectRow(row);
    btContinue->setEnabled(false);
}

void TfmSelectTarget::DriveListDblClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    DriveCatalogue& c = app_.Catalogue;
    const std::int64_t k = row + 1;
    if (!c.TargetTable[k].IsFile) return;

    const FileDialogStart start = SaveDialogStart();
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    PrepareFileDialog(dialog, start.FilterIndex, QString::fromStdString(start.Folder));
    dialog.setDefaultSuffix(DefaultSuffixForFilter(dialog.selectedNameFilter()));
    // The signal carries the filter's shown name only; the selected filter has its patterns.
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog] { dialog.setDefaultSuffix(DefaultSuffixForFilter(dialog.selectedNameFilter())); });
    QString path;
    int chosenFilter = 0;
    if (!RunFileDialog(dialog, path, chosenFilter)) return;
    RememberSaveDialog(chosenFilter, path.toStdString());

    const std::string file = path.toStdString();
    const TargetFileNaming naming = NameTargetFile(c, k, file);
    if (!naming.Accepted) {
        ShowTaskDialog(this, QStringLiteral("错误"), QString::fromStdString(naming.Instruction),
                       QString::fromStdString(naming.Content), kTaskIconWarning, kTaskButtonOk);
        return;
    }
    std::array<QString, 6> texts = RowTexts(row);
    DriveRow current;
    for (int i = 0; i < 6; ++i) current[i] = texts[i].toStdString();
    SetRowTexts(row, NamedTargetFileRow(current, file));
    btContinue->setEnabled(true);
}

void TfmSelectTarget::btContinueClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    switch (ContinueWithTarget(app_.Catalogue, row)) {
        case ContinueChoice::Taken: accept(); break;
        case ContinueChoice::EmptyDevice: RefuseEmptyDevice(); break;
        case ContinueChoice::TooSmall: RefuseSmallDisk(app_.Catalogue.TargetTable[row + 1]); break;
    }
}

void TfmSelectTarget::RefuseSmallDisk(const TDeviceTable& entry) {
    // Like the refusal of an empty device: a box of its own, the dialog stays open.
    QMessageBox box(QMessageBox::Information, QStringLiteral("目标磁盘太小"),
                    QString::fromStdString(TargetTooSmallText(app_.Catalogue.Source(), entry)), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("SmallDiskBox"));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

QString DefaultSuffixForFilter(const QString& nameFilter) {
    static const QRegularExpression single(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)$"));
    const QRegularExpressionMatch match = single.match(nameFilter);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("imgc");
}

}  // namespace platix::gui
