// The shape both selection dialogs share: a white top band with the program name,
// the drive list, the bottom band with the prompt, the copyright line, the disk
// utility link and the Continue button, and a status bar for the scan's count.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <string>

#include "shell/desktop_views.h"

class QFileDialog;
class QLabel;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace platix {
class DriveTable;
struct AppState;
}  // namespace platix

namespace platix::gui {

class ClickLabel;
struct Program;

// The dialog is the view of its flow (shell/drive_dialog_flow.h).
class DriveDialog : public QDialog, public DriveDialogView {
public:
    // Builds the layout; `prompt` is the text of Label2. Also the creation handler:
    // form font, list look, link colours.
    DriveDialog(Program& program, const char* objectName, const QString& prompt);

    QWidget* Panel4 = nullptr;
    QLabel* lbProgramName = nullptr;
    QWidget* Panel5 = nullptr;
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QTreeWidget* DriveList = nullptr;
    QWidget* Panel3 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* lbCopyright = nullptr;
    // Shown only when no disk was found and the program lacks the rights to see any.
    QLabel* lbAdminHint = nullptr;
    ClickLabel* lbDiskManagement = nullptr;
    QPushButton* btContinue = nullptr;
    // "< 返回", shown by the target dialog only.
    QPushButton* btBack = nullptr;
    QStatusBar* StatusBar = nullptr;

    // Shared handlers; the dialogs add their own double-click and Continue.
    void DriveListClick();
    virtual void DriveListDblClick() = 0;
    virtual void btContinueClick() = 0;
    void DriveListKeyDown(int key);
    void lbDiskManagementClick();
    // Escape anywhere in the dialog, as the dialog's flow decides.
    virtual void EscapePressed() = 0;

    // The row's six texts.
    std::array<QString, 6> RowTexts(int row) const;

    // The view.
    void SetTitles(const std::string& caption, const std::string& programName, const std::string& copyright) override;
    void ShowScanResult(const std::string& text) override;
    void FillList(const DriveTable& table, std::int64_t count, const DriveRow& fileRow) override;
    void SetRowTexts(int row, const DriveRow& texts) override;
    DriveRow RowTextsOf(int row) const override;
    int RowCount() const override;
    int SelectedRow() const override;
    void SelectRow(int row) override;
    void FocusList() override;
    void SetContinueEnabled(bool enabled) override;
    void ShowAdministratorHint(bool shown) override;
    void RunModal() override;
    void Accept() override;
    void CloseWithoutChoice() override;
    void EndProgram() override;
    DialogSize ClientSize() const override;
    void SetClientSize(const DialogSize& size) override;
    void ShowFileError(const std::string& instruction, const std::string& content) override;
    void ShowRefusal(const std::string& text, const std::string& caption, const char* kind) override;

protected:
    // Runs a file dialog owned by this dialog; true with a path when the user chose one.
    bool RunFileDialog(QFileDialog& dialog, QString& path, int& filterIndex);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    Program& program_;
    AppState& app_;

private:
    void BuildTopBand(QWidget* parent);
    void BuildBottomBand(QWidget* parent);
    // The release that ends a double-click is no click of its own.
    bool releaseEndsDoubleClick_ = false;
};

// Prepares a file dialog the way both selection dialogs use it: Qt's own dialog,
// the image filters, the filter at 1-based `filterIndex` (the first for an index
// out of range) and, when it names an existing folder, `folder` as the start.
void PrepareFileDialog(QFileDialog& dialog, long long filterIndex, const QString& folder);
// The Qt form of a Windows filter text ("name|patterns|..."): one "name (patterns)"
// per pair, "*.*" written as "*".
QStringList QtNameFilters(const QString& windowsFilter);
// The folder part of a chosen path, without a trailing separator except for the
// root folder.
QString FolderOfPath(const QString& path);

}  // namespace platix::gui
