/*
 * Asks whether to stop a running copy and quit, in a modal warning box whose two buttons are
 * compared by pointer after it closes.
 */
#include "frontends/qt/close_question.h"

#include <QMessageBox>
#include <QPushButton>

namespace platix::gui {

bool AskStopCopyAndQuit(QWidget* owner) {
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kCloseQuestionTitle), QString::fromUtf8(kCloseQuestionText),
                    QMessageBox::NoButton, owner);
    box.setObjectName(QStringLiteral("CloseQuestion"));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QString::fromUtf8(kCloseQuestionContent));
    QPushButton* stop = box.addButton(QString::fromUtf8(kCloseQuestionStop), QMessageBox::DestructiveRole);
    QPushButton* keepOn = box.addButton(QString::fromUtf8(kCloseQuestionContinue), QMessageBox::RejectRole);
    box.setDefaultButton(keepOn);
    box.setEscapeButton(keepOn);
    box.exec();
    // Anything but a click on the stop button counts as carrying on; Escape reports keepOn here,
    // so it gives false.
    return box.clickedButton() == stop;
}

}  // namespace platix::gui
