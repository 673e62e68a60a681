/*
 * Runs the source and target selection dialogs over one shared DriveCatalogue. Choose fills the
 * list and blocks in RunModal; while the dialog is open, the handlers change rows, table entries
 * and the Continue button through the view. Once it has closed, Choose reads the outcome from the
 * catalogue's SourceSelection or TargetSelection. List rows count from 0 and table entries from 1,
 * so row 2 stands for entry 3, and each handler converts between them.
 */
#include "shell/drive_dialog_flow.h"

#include "catalogue/selection_rules.h"
#include "image/image_format.h"
#include "job/target_table.h"
#include "device/device_io.h"
#include "shell/settings_store.h"
#include "shell/shell_text_table.h"

namespace platix {

void DriveListClicked(DriveDialogView& view) {
    // Disabled first, so that no selection or a row with an empty capacity text leaves the button
    // off. The row test comes before RowTextsOf, which is therefore not called with -1.
    view.SetContinueEnabled(false);
    const int row = view.SelectedRow();
    if (row >= 0 && !view.RowTextsOf(row)[5].empty()) view.SetContinueEnabled(true);
}

std::optional<DialogSize> ParseDialogSize(const std::string& text) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) return std::nullopt;
    long long width = 0, height = 0;
    // "900x420" is split at the first 'x' into 900 and 420; both halves must parse.
    if (!ParseSettingInteger(text.substr(0, x), width) || !ParseSettingInteger(text.substr(x + 1), height))
        return std::nullopt;
    constexpr long long kLargest = 16384;
    // Both bounds are inclusive: 784x356 is accepted, 783x356 is not. The check runs on long long
    // values, so the casts to int below cannot lose anything.
    if (width < kDriveDialogSize.Width || height < kDriveDialogSize.Height || width > kLargest || height > kLargest)
        return std::nullopt;
    return DialogSize{static_cast<int>(width), static_cast<int>(height)};
}

std::string DialogSizeText(const DialogSize& size) {
    return std::to_string(size.Width) + "x" + std::to_string(size.Height);
}

void ShowRememberedSize(DriveDialogView& view, const char* name) {
    view.SetClientSize(ParseDialogSize(ReadSetting(name)).value_or(kDriveDialogStartSize));
}

void RememberSize(const DriveDialogView& view, const char* name) {
    const DialogSize size = view.ClientSize();
    // A size the dialog cannot take again is not kept.
    if (ParseDialogSize(DialogSizeText(size))) WriteSetting(name, DialogSizeText(size));
}

bool SourceDialogFlow::Choose() {
    DriveCatalogue& c = catalogue_;
    view_.FillList(c.SourceTable, c.SourceTableCount, EmptyFileRow());
    for (std::int64_t k = 1; k <= c.SourceTableCount; ++k) {
        if (!c.SourceTable[k].IsFile) continue;
        if (const auto probed = RememberedSourceImage()) {
            // The row and the table entry are replaced together, so that what the list shows
            // matches the entry the row stands for.
            view_.SetRowTexts(static_cast<int>(k - 1), SourceImageRow(*probed));
            c.SourceTable[k] = *probed;
        }
    }
    // The file row takes up an entry too, so a count of 1 still means that no disk was found.
    const bool noDisks = c.SourceTableCount <= 1;
    view_.ShowAdministratorHint(noDisks && !HasAdministratorRights());

    ShowRememberedSize(view_, kSourceDialogSizeFile);
    view_.RunModal();
    RememberSize(view_, kSourceDialogSizeFile);

    // Entries start at 1, so 0 and -1 both mean that nothing was chosen.
    if (c.SourceSelection > 0) {
        RememberSourceSelection(c.SourceSelection);
        return true;
    }
    return false;
}

void SourceDialogFlow::FormShow() {
    view_.FocusList();
    const int rows = view_.RowCount();
    // SelectRow does not run the click handler, so the button has to be enabled here for the
    // preselected row. Continue still refuses a row that cannot be taken.
    if (rows > 0) view_.SetContinueEnabled(true);
    if (const int row = SourcePreselectedRow(rows); row >= 0) view_.SelectRow(row);
}

void SourceDialogFlow::DoubleClick() {
    const int row = view_.SelectedRow();
    if (row < 0) return;
    DriveCatalogue& c = catalogue_;
    const std::int64_t k = row + 1;
    if (!c.SourceTable[k].IsFile) return;

    const std::optional<PickedFile> picked = view_.AskForFile(false, OpenDialogStart());
    if (!picked) return;
    // Remembered before the probe, so the folder and filter are kept even when the file turns out
    // not to be a usable image.
    RememberOpenDialog(picked->FilterIndex, picked->Path);

    if (const auto probed = ProbeSourceImage(picked->Path, ProbeImageFile)) {
        view_.SetRowTexts(row, SourceImageRow(*probed));
        c.SourceTable[k] = *probed;
        view_.SetContinueEnabled(true);
        return;
    }
    view_.ShowFileError(Text(ShellText::FileErrorCaption), Text(ShellText::FileErrorText));
}

void SourceDialogFlow::Continue() {
    const int row = view_.SelectedRow();
    if (row < 0) return;
    // Only Taken closes the dialog. Any other answer shows a box and leaves the dialog open for
    // another choice.
    if (ContinueWithSource(catalogue_, row) == ContinueChoice::Taken)
        view_.Accept();
    else if (catalogue_.SourceTable[row + 1].IsFile)
        view_.ShowRefusal(Text(ShellText::NoSourceFileText), Text(ShellText::NoFileCaption), "NoFileBox");
    else
        view_.ShowRefusal(Text(ShellText::EmptyDeviceText), Text(ShellText::EmptyDeviceCaption), "EmptyDeviceBox");
}

void SourceDialogFlow::Escape() {
    if (view_.ChoosingAgain)
        view_.CloseWithoutChoice();
    else
        view_.EndProgram();
}

bool TargetDialogFlow::Choose() {
    // The same dialog can run again after a Back, so the flag from the earlier run must not carry
    // over.
    wentBack_ = false;
    DriveCatalogue& c = catalogue_;
    view_.FillList(c.TargetTable, c.TargetTableCount, EmptyFileRow());
    ShowRememberedSize(view_, kTargetDialogSizeFile);
    view_.RunModal();
    RememberSize(view_, kTargetDialogSizeFile);
    return c.TargetSelection > 0;
}

void TargetDialogFlow::FormShow() {
    view_.FocusList();
    if (const int row = TargetPreselectedRow(view_.RowCount()); row >= 0) view_.SelectRow(row);
    // The preselected row cannot be continued with straight away: the button stays off until a
    // click on a row with a capacity text, or a file named by double-click, enables it.
    view_.SetContinueEnabled(false);
}

void TargetDialogFlow::DoubleClick() {
    const int row = view_.SelectedRow();
    if (row < 0) return;
    DriveCatalogue& c = catalogue_;
    const std::int64_t k = row + 1;
    if (!c.TargetTable[k].IsFile) return;

    const std::optional<PickedFile> picked = view_.AskForFile(true, SaveDialogStart());
    if (!picked) return;
    RememberSaveDialog(picked->FilterIndex, picked->Path);

    const TargetFileNaming naming = NameTargetFile(c, k, picked->Path);
    // A refused name leaves the row's texts and the Continue button as they were.
    if (!naming.Accepted) {
        view_.ShowFileError(naming.Instruction, naming.Content);
        return;
    }
    view_.SetRowTexts(row, NamedTargetFileRow(view_.RowTextsOf(row), picked->Path));
    view_.SetContinueEnabled(true);
}

void TargetDialogFlow::Back() {
    // Both values are set before the close, because Choose reads TargetSelection as soon as
    // RunModal returns; -1 makes it return false.
    wentBack_ = true;
    catalogue_.TargetSelection = -1;
    view_.CloseWithoutChoice();
}

void TargetDialogFlow::Continue() {
    const int row = view_.SelectedRow();
    if (row < 0) return;
    switch (ContinueWithTarget(catalogue_, row)) {
        case ContinueChoice::Taken: view_.Accept(); break;
        case ContinueChoice::EmptyDevice:
            // An empty entry has two causes, told apart by IsFile: a file row without a file named
            // yet, or an empty device.
            if (catalogue_.TargetTable[row + 1].IsFile)
                view_.ShowRefusal(Text(ShellText::NoTargetFileText), Text(ShellText::NoFileCaption), "NoFileBox");
            else
                view_.ShowRefusal(Text(ShellText::EmptyDeviceText), Text(ShellText::EmptyDeviceCaption), "EmptyDeviceBox");
            break;
        case ContinueChoice::TooSmall:
            // Like the refusal of an empty device: a box of its own, the dialog stays open.
            view_.ShowRefusal(TargetTooSmallText(catalogue_.Source(), catalogue_.TargetTable[row + 1],
                                                 PartitionedBytes(catalogue_.Source())),
                              Text(ShellText::TargetTooSmallCaption), "SmallDiskBox");
            break;
        case ContinueChoice::OtherSectors:
            view_.ShowRefusal(OtherSectorSizeText(catalogue_.Source(), catalogue_.TargetTable[row + 1]),
                              Text(ShellText::OtherSectorSizeCaption), "SectorSizeBox");
            break;
    }
}

}  // namespace platix
