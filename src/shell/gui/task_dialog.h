// The program's message dialog for confirmations and file errors: a modal message
// box with a title, a main instruction and a content text.
#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>

class QWidget;

namespace platix::gui {

// Button flags, combined by addition.
inline constexpr int kTaskButtonOk = 1;
inline constexpr int kTaskButtonYes = 2;
inline constexpr int kTaskButtonNo = 4;
inline constexpr int kTaskButtonCancel = 8;
inline constexpr int kTaskButtonRetry = 16;
inline constexpr int kTaskButtonClose = 32;

// Icon numbers.
inline constexpr int kTaskIconNone = 0;
inline constexpr int kTaskIconInformation = 81;
inline constexpr int kTaskIconWarning = 84;
inline constexpr int kTaskIconError = 98;
inline constexpr int kTaskIconQuestion = 99;

// Result codes.
inline constexpr int kTaskResultOk = 1;
inline constexpr int kTaskResultCancel = 2;
inline constexpr int kTaskResultClose = 3;
inline constexpr int kTaskResultRetry = 4;
inline constexpr int kTaskResultYes = 6;
inline constexpr int kTaskResultNo = 7;

// The box, ready to run: the title as window title, the instruction as its text,
// the content as its informative text. No flag gives an OK button.
std::unique_ptr<QMessageBox> BuildTaskDialog(QWidget* owner, const QString& title, const QString& instruction,
                                             const QString& content, int icon, int buttons);
// The result code of a box that has been run. A box closed without a button (the
// window's close box) counts as Cancel.
int TaskDialogResult(const QMessageBox& box);

// Shows the box modally and returns the result code.
int ShowTaskDialog(QWidget* owner, const QString& title, const QString& instruction, const QString& content,
                   int icon, int buttons);

}  // namespace platix::gui
