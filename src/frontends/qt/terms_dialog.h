// The terms-of-use dialog, accepted once per program version.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace platix::gui {

struct Program;

class TfmLicenseAgreement : public QDialog {
public:
    // Builds the dialog; FormCreate then decides whether it shows.
    explicit TfmLicenseAgreement(Program& program);

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr;  // accept
    QPushButton* Button2 = nullptr;  // decline

    bool TermsAccepted = false;

    // Creation handler: unless the acceptance file holds exactly "1", shows the
    // dialog modally and returns when it closes.
    void FormCreate();
    void Button1Click();
    void Button2Click();

protected:
    // Every way of closing ends here: without acceptance the application ends.
    void done(int result) override;

private:
    Program& program_;
};

}  // namespace platix::gui
