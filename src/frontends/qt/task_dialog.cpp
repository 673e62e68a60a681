/*
 * Translates the program's icon, button and result codes to a QMessageBox and back. ShowTaskDialog
 * builds the box, runs it and reads the result from the button clicked. ButtonsOf, kButtonTexts
 * and TaskDialogResult have to cover the same buttons: one added to the first alone would keep
 * Qt's own text and be reported as OK.
 */
#include "frontends/qt/task_dialog.h"

#include <QAbstractButton>
#include <utility>

#include "frontends/qt/shell_words.h"

namespace platix::gui {
namespace {

// An unknown code is no error; the box then has no icon.
QMessageBox::Icon IconOf(int icon) {
    switch (icon) {
        case kTaskIconInformation: return QMessageBox::Information;
        case kTaskIconWarning: return QMessageBox::Warning;
        case kTaskIconError: return QMessageBox::Critical;
        case kTaskIconQuestion: return QMessageBox::Question;
        default: return QMessageBox::NoIcon;
    }
}

// The flags combine by bits, so kTaskButtonYes | kTaskButtonCancel gives a box with both buttons.
QMessageBox::StandardButtons ButtonsOf(int flags) {
    QMessageBox::StandardButtons buttons;
    if (flags & kTaskButtonOk) buttons |= QMessageBox::Ok;
    if (flags & kTaskButtonYes) buttons |= QMessageBox::Yes;
    if (flags & kTaskButtonNo) buttons |= QMessageBox::No;
    if (flags & kTaskButtonCancel) buttons |= QMessageBox::Cancel;
    if (flags & kTaskButtonRetry) buttons |= QMessageBox::Retry;
    if (flags & kTaskButtonClose) buttons |= QMessageBox::Close;
    // OK is added here rather than left to Qt, which adds it only when the box is shown, too late
    // for the label loop in BuildTaskDialog.
    if (buttons == QMessageBox::NoButton) buttons = QMessageBox::Ok;
    return buttons;
}

// The program's own button texts, whatever translation of Qt is installed.
const std::pair<QMessageBox::StandardButton, ShellText> kButtonTexts[] = {
    {QMessageBox::Ok, ShellText::OkButton},         {QMessageBox::Yes, ShellText::YesButton},
    {QMessageBox::No, ShellText::NoButton},         {QMessageBox::Cancel, ShellText::CancelButton},
    {QMessageBox::Retry, ShellText::RetryButton},   {QMessageBox::Close, ShellText::CloseButton},
};

}  // namespace

// The box has the owner as its Qt parent and is also held by the returned pointer. It must be
// destroyed before the owner, which would otherwise delete it a second time.
std::unique_ptr<QMessageBox> BuildTaskDialog(QWidget* owner, const QString& title, const QString& instruction,
                                             const QString& content, int icon, int buttons) {
    auto box = std::make_unique<QMessageBox>(IconOf(icon), title, instruction, ButtonsOf(buttons), owner);
    box->setObjectName(QStringLiteral("TaskDialog"));
    // The instruction is shown literally, so a character such as < in a name does not start
    // markup.
    box->setTextFormat(Qt::PlainText);
    // Callers write Windows line ends; a label breaks lines at the line feed alone.
    QString text = content;
    box->setInformativeText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // button() returns null for a button the box does not have, so the table may list more buttons
    // than are shown.
    for (const auto& [button, label] : kButtonTexts)
        if (QAbstractButton* shown = box->button(button)) shown->setText(Words(label));
    // A question that can be cancelled is not answered by Enter: Enter on the main
    // window presses Start, and Enter twice must not overwrite a disk.
    if (box->button(QMessageBox::Cancel) != nullptr) box->setDefaultButton(QMessageBox::Cancel);
    return box;
}

int TaskDialogResult(const QMessageBox& box) {
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == nullptr) return kTaskResultCancel;
    // OK has no case of its own; it takes the default, as would a button missing from this list.
    switch (box.standardButton(clicked)) {
        case QMessageBox::Cancel: return kTaskResultCancel;
        case QMessageBox::Retry: return kTaskResultRetry;
        case QMessageBox::Yes: return kTaskResultYes;
        case QMessageBox::No: return kTaskResultNo;
        case QMessageBox::Close: return kTaskResultClose;
        default: return kTaskResultOk;
    }
}

int ShowTaskDialog(QWidget* owner, const QString& title, const QString& instruction, const QString& content,
                   int icon, int buttons, const QString& name) {
    std::unique_ptr<QMessageBox> box = BuildTaskDialog(owner, title, instruction, content, icon, buttons);
    // An empty name keeps the object name "TaskDialog" set by BuildTaskDialog.
    if (!name.isEmpty()) box->setObjectName(name);
    box->exec();
    return TaskDialogResult(*box);
}

}  // namespace platix::gui
