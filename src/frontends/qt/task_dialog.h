// The program's message dialog for confirmations and file errors: a modal message
// box with a title, a main instruction and a content text.
#pragma once

#include <QMessageBox>
#include <QString>
#include <memory>

#include "shell/task_dialog_codes.h"

class QWidget;

namespace platix::gui {

// The box, ready to run: the title as window title, the instruction as its text,
// the content as its informative text. No flag gives an OK button.
std::unique_ptr<QMessageBox> BuildTaskDialog(QWidget* owner, const QString& title, const QString& instruction,
                                             const QString& content, int icon, int buttons);
// The result code of a box that has been run. A box closed without a button (the
// window's close box) counts as Cancel.
int TaskDialogResult(const QMessageBox& box);

// Shows the box modally and returns the result code; `name` becomes its object
// name when given.
int ShowTaskDialog(QWidget* owner, const QString& title, const QString& instruction, const QString& content,
                   int icon, int buttons, const QString& name = {});

}  // namespace platix::gui
