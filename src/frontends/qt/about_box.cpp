/*
 * Builds a fixed-size dialog that shows AboutText() in a read-only, scrollable text field above a
 * close button. The widgets are children of the dialog, which deletes them with itself.
 */
#include "frontends/qt/about_box.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "frontends/qt/shell_words.h"
#include "shell/shell_texts.h"

namespace platix::gui {

TfmAbout::TfmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(Words(ShellText::AboutCaption));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(450, 243);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 8, 434, 177);
    Memo1->setReadOnly(true);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The licences run past the box's height.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    btClose = new QPushButton(Words(ShellText::CloseButton), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    // Keeps 8 pixels to the right and bottom edges: x = 450 - 8 - 75 = 367, y = 243 - 8 - 25 =
    // 210, which is 25 below the text field's end at 185.
    btClose->setGeometry(450 - 8 - 75, 243 - 8 - 25, 75, 25);
    btClose->setDefault(true);
    connect(btClose, &QPushButton::clicked, this, [this] { btCloseClick(); });

    // Creation handler.
    Memo1->setPlainText(QString::fromStdString(AboutText()));
}

void TfmAbout::btCloseClick() { accept(); }

}  // namespace platix::gui
