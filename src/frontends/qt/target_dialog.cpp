/*
 * Shows the target selection and hands its events to flow_, as the source dialog does, with a Back
 * button in addition. Back goes to the flow as well, and WentBack reads the answer from there.
 * AskForFile names the image file to write and keeps the default extension in step with the
 * selected filter.
 */
#include "frontends/qt/target_dialog.h"

#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpression>

#include "frontends/qt/program.h"
#include "frontends/qt/shell_words.h"
#include "shell/app_state.h"

namespace platix::gui {

TfmSelectTarget::TfmSelectTarget(Program& program)
    : DriveDialog(program, "fmSelectTarget", Words(ShellText::ChooseTargetPrompt)), flow_(program.App.Catalogue, *this) {
    btBack->show();
    connect(btBack, &QPushButton::clicked, this, [this] { btBackClick(); });
}

bool TfmSelectTarget::ChooseTarget() { return flow_.Choose(); }

void TfmSelectTarget::showEvent(QShowEvent* event) {
    DriveDialog::showEvent(event);
    FormShow();
}

void TfmSelectTarget::FormShow() { flow_.FormShow(); }

void TfmSelectTarget::DriveListDblClick() { flow_.DoubleClick(); }

// The save flag is ignored, since this dialog only saves. AnyFile lets the user type a name that
// does not exist yet; cancelling gives nullopt.
std::optional<PickedFile> TfmSelectTarget::AskForFile(bool, const FileDialogStart& start) {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    PrepareFileDialog(dialog, start.FilterIndex, QString::fromStdString(start.Folder));
    // filterSelected reports later changes only, so the suffix for the initial filter is set here,
    // once PrepareFileDialog has run.
    dialog.setDefaultSuffix(DefaultSuffixForFilter(dialog.selectedNameFilter()));
    // The signal carries the filter's shown name only; the selected filter has its patterns.
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog] { dialog.setDefaultSuffix(DefaultSuffixForFilter(dialog.selectedNameFilter())); });
    QString path;
    int chosenFilter = 0;
    if (!RunFileDialog(dialog, path, chosenFilter)) return std::nullopt;
    return PickedFile{path.toStdString(), chosenFilter};
}

void TfmSelectTarget::btContinueClick() { flow_.Continue(); }

void TfmSelectTarget::btBackClick() { flow_.Back(); }

QString DefaultSuffixForFilter(const QString& nameFilter) {
    // Matches a filter that ends in one plain pattern: "(*.img)" at the end gives "img". A list
    // such as "(*.img *.bin)" or the pattern "(*.*)" does not match and gives "imgc".
    static const QRegularExpression single(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)\\)$"));
    const QRegularExpressionMatch match = single.match(nameFilter);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("imgc");
}

}  // namespace platix::gui
