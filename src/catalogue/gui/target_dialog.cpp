#include "catalogue/gui/target_dialog.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include "catalogue/selection_rules.h"
#include "shell/app_state.h"
#include "shell/gui/task_dialog.h"
#include "shell/settings_store.h"

namespace platix::gui {

TfmSelectTarget::TfmSelectTarget(Program& program)
    : DriveDialog(program, "fmSelectTarget", QStringLiteral("请选择目标......")) {}

bool TfmSelectTarget::ChooseTarget() {
    DriveCatalogue& c = app_.Catalogue;
    FillList(c.TargetTable, c.TargetTableCount, {"文件", "双击打开文件", "", "", "", ""});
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
    if (rows > 0) {
        btContinue->setEnabled(true);
        SelectRow(rows - 1);
        btContinue->setEnabled(false);
    }
}

void TfmSelectTarget::DriveListDblClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    DriveCatalogue& c = app_.Catalogue;
    const std::int64_t k = row + 1;
    if (!c.TargetTable[k].IsFile) return;

    long long filterIndex = 2;
    long long stored = 0;
    if (ParseSettingInteger(ReadSetting(kSaveDialogFilterIndexFile), stored)) filterIndex = stored;
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    PrepareFileDialog(dialog, filterIndex, QString::fromStdString(ReadSetting(kSaveDialogDirFile)));
    dialog.setDefaultSuffix(DefaultSuffixForFilter(dialog.selectedNameFilter()));
    // The signal carries the filter's shown name only; the selected filter has its patterns.
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog] { dialog.setDefaultSuffix(DefaultSuffixForFilter(dialog.selectedNameFilter())); });
    QString path;
    int chosenFilter = 0;
    if (!RunFileDialog(dialog, path, chosenFilter)) return;
    WriteSetting(kSaveDialogFilterIndexFile, std::to_string(chosenFilter));
    WriteSetting(kSaveDialogDirFile, FolderOfPath(path).toStdString());

    // The trial creation below would empty the file it names, so the source image
    // itself (under any of its names) is refused before it.
    const std::string file = path.toStdString();
    if (c.SourceSelection > 0 && TargetIsSourceFile(c.Source(), file)) {
        ShowTaskDialog(this, QStringLiteral("错误"), QStringLiteral("无法创建文件"), QStringLiteral("目标不能是源文件."),
                       kTaskIconWarning, kTaskButtonOk);
        return;
    }
    // The file must be creatable; the copy job creates it for real later.
    const TrialCreation trial = TrialCreateImageFile(file);
    if (!trial.Created) {
        ShowTaskDialog(this, QStringLiteral("错误"), QStringLiteral("无法创建文件"),
                       QStringLiteral("无法创建文件. 错误代码: %1").arg(trial.Code), kTaskIconWarning, kTaskButtonOk);
        return;
    }
    std::array<QString, 6> texts = RowTexts(row);
    SetRowTexts(row, {texts[0].toStdString(), file, texts[2].toStdString(), texts[3].toStdString(), "", " "});
    TDeviceTable& entry = c.TargetTable[k];
    entry.FilePath = file;
    entry.IdentifyData.LBA = 1;
    btContinue->setEnabled(true);
}

void TfmSelectTarget::btContinueClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    DriveCatalogue& c = app_.Catalogue;
    const TDeviceTable& entry = c.TargetTable[row + 1];
    if (!HasSectors(entry)) {
        RefuseEmptyDevice();
        return;
    }
    if (c.SourceSelection > 0 && TargetTooSmall(c.Source(), entry)) {
        RefuseSmallDisk(entry);
        return;
    }
    c.TargetSelection = row + 1;
    accept();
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
