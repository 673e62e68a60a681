/*
 * Shows the terms of use and stores their acceptance. FormCreate reads the setting and, unless it
 * is "1", runs the dialog modally. Accepting writes the setting and sets TermsAccepted, while
 * declining or closing the window leaves the flag false. Both ways lead to done(), which requests
 * the end of the program when the flag is not set.
 */
#include "frontends/qt/terms_dialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include "frontends/qt/program.h"
#include "frontends/qt/shell_words.h"
#include "shell/settings_store.h"
#include "shell/shell_texts.h"

namespace platix::gui {

TfmLicenseAgreement::TfmLicenseAgreement(Program& program) : program_(program) {
    setObjectName(QStringLiteral("fmLicenseAgreement"));
    setWindowTitle(Words(ShellText::TermsCaption));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(618, 388);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 8, 601, 318);
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setPlainText(QString::fromStdString(TermsText()));

    Button1 = new QPushButton(Words(ShellText::AcceptButton), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // The buttons are placed from the right edge: Button2 starts at 618 - 8 - 75 = 535 and Button1
    // at 535 - 6 - 75 = 454, both at height 388 - 12 - 25 = 351.
    Button1->setGeometry(618 - 8 - 75 - 6 - 75, 388 - 12 - 25, 75, 25);
    Button2 = new QPushButton(Words(ShellText::DeclineButton), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(618 - 8 - 75, 388 - 12 - 25, 75, 25);
    // Neither answer is given by Enter alone.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    Memo1->setFocus();
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    if (const QScreen* screen = this->screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
}

void TfmLicenseAgreement::FormCreate() {
    // TermsAccepted stays false on this path. That does not end the program, because done() does
    // not run for a dialog that was not opened.
    if (ReadSetting(AgreementFileName()) == "1") return;
    exec();
}

void TfmLicenseAgreement::Button1Click() {
    WriteSetting(AgreementFileName(), "1");
    // The flag must be set before accept(), which calls done() at once, and done() reads it.
    TermsAccepted = true;
    accept();
}

void TfmLicenseAgreement::Button2Click() { reject(); }

void TfmLicenseAgreement::done(int result) {
    QDialog::done(result);
    if (!TermsAccepted) program_.RequestEnd();
}

}  // namespace platix::gui
