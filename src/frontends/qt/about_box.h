// The about box: product name and version, the copyright line and the credit of
// the compression algorithm.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace platix::gui {

class TfmAbout : public QDialog {
public:
    // Builds the box and fills its text; centred on `owner` when shown.
    explicit TfmAbout(QWidget* owner);

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* btClose = nullptr;

    void btCloseClick();
};

}  // namespace platix::gui
