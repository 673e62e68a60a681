/*
 * Builds the disk selection dialog in code and passes the user's input on to its handlers. The
 * constructor creates the bands, the list and the status bar, then sets fonts, colours and size.
 * FillList turns table entries into rows, and the small methods after it let the dialog flow read
 * and steer them. An event filter turns mouse input and Escape in the list into handler calls;
 * keyPressEvent does so for Escape elsewhere. The functions at the end set up and run a
 * QFileDialog, with filter numbers counted from 1.
 */
#include "frontends/qt/drive_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <string_view>

#include "frontends/qt/shell_words.h"
#include "catalogue/drive_table.h"
#include "catalogue/entry_display.h"
#include "frontends/qt/disk_utility.h"
#include "frontends/qt/click_label.h"
#include "frontends/qt/program.h"
#include "frontends/qt/task_dialog.h"
#include "frontends/qt/window_look.h"
#include "shell/drive_dialog_flow.h"
#include "shell/shell_texts.h"

namespace platix::gui {

namespace {

// The device-path column, after the six of the list.
constexpr int kColumns = 7;

// A plain child widget lets its parent show through, so the palette colour appears only with
// auto-fill on.
void SetBackground(QWidget* widget, const QColor& color) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DriveDialog::DriveDialog(Program& program, const char* objectName, const QString& prompt)
    : program_(program), app_(program.App) {
    setObjectName(QLatin1String(objectName));
    setWindowTitle(QLatin1String(objectName));
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Only creates Panel4 and Panel5; it has to run before the two are put into the layout below.
    BuildTopBand(this);
    column->addWidget(Panel4);
    column->addWidget(Panel5);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* middle = new QVBoxLayout(Panel1);
    middle->setContentsMargins(10, 10, 10, 0);
    middle->setSpacing(0);
    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto* listArea = new QVBoxLayout(Panel2);
    listArea->setContentsMargins(0, 0, 0, 0);

    DriveList = new QTreeWidget(Panel2);
    DriveList->setObjectName(QStringLiteral("DriveList"));
    DriveList->setColumnCount(kColumns);
    DriveList->setHeaderLabels({Words(ShellText::ColumnBus), Words(ShellText::ColumnModel), Words(ShellText::ColumnFirmware),
                                Words(ShellText::ColumnSerial), Words(ShellText::ColumnLba), Words(ShellText::ColumnCapacity),
                                QString::fromUtf8(kDevicePathCaption)});
    DriveList->setRootIsDecorated(false);
    DriveList->setItemsExpandable(false);
    DriveList->setUniformRowHeights(true);
    DriveList->setAllColumnsShowFocus(true);
    DriveList->setSelectionMode(QAbstractItemView::SingleSelection);
    DriveList->setSelectionBehavior(QAbstractItemView::SelectRows);
    DriveList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DriveList->setSortingEnabled(false);
    QHeaderView* header = DriveList->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    // Column 1, the model, takes whatever width the others leave, so its 0 is never applied. The
    // other widths are starting values the user can drag.
    const int widths[kColumns] = {78, 0, 90, 160, 117, 100, kDevicePathWidth};
    for (int c = 0; c < kColumns; ++c) {
        header->setSectionResizeMode(c, c == 1 ? QHeaderView::Stretch : QHeaderView::Interactive);
        if (c != 1) header->resizeSection(c, widths[c]);
    }
    // Two filters, because Qt delivers mouse events to the viewport of a scroll area and key
    // events to the list itself.
    DriveList->viewport()->installEventFilter(this);
    DriveList->installEventFilter(this);
    listArea->addWidget(DriveList);
    middle->addWidget(Panel2, 1);

    BuildBottomBand(Panel1);
    middle->addWidget(Panel3);
    column->addWidget(Panel1, 1);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFixedHeight(20);
    // The dialog can be made larger; its size is remembered.
    StatusBar->setSizeGripEnabled(true);
    column->addWidget(StatusBar);

    // Label2, like lbCopyright and lbDiskManagement below, exists only once BuildBottomBand has
    // run.
    Label2->setText(prompt);

    // Creation handler.
    QFont formFont;
    UseIconTitleFont(formFont);
    UseVistaFont(formFont);
    // Children without a font of their own take this one over; lbProgramName keeps the bold 14
    // point face it was given in BuildTopBand, apart from attributes it left unset.
    setFont(formFont);
    UseExplorerTheme(DriveList);
    SetTextColor(lbCopyright, Qt::gray);
    SetTextColor(lbDiskManagement, Qt::blue);
    // Read after the dialog's font is set, so the underlined copy starts from that font and not
    // from the default.
    QFont link = lbDiskManagement->font();
    link.setUnderline(true);
    lbDiskManagement->setFont(link);

    // The starting size is also the smallest, so a smaller size given to SetClientSize later is
    // raised to it.
    setMinimumSize(kDriveDialogSize.Width, kDriveDialogSize.Height);
    SetClientSize(kDriveDialogSize);
}

DialogSize DriveDialog::ClientSize() const { return {width(), height()}; }

// Resizes first and then centres the size that came out, which the minimum may have raised. An 800
// x 600 dialog on a free area of 1920 x 1040 lands at x = (1920 - 800) / 2 = 560 and y = (1040 -
// 600) / 2 = 220 from that area's corner.
void DriveDialog::SetClientSize(const DialogSize& size) {
    resize(size.Width, size.Height);
    if (const QScreen* screen = this->screen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, this->size(), screen->availableGeometry()));
}

void DriveDialog::BuildTopBand(QWidget* parent) {
    Panel4 = new QWidget(parent);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedHeight(44);
    SetBackground(Panel4, Qt::white);
    auto* band = new QHBoxLayout(Panel4);
    band->setContentsMargins(12, 0, 12, 0);
    lbProgramName = new QLabel(Panel4);
    lbProgramName->setObjectName(QStringLiteral("lbProgramName"));
    QFont name;
    name.setBold(true);
    name.setPointSize(14);
    lbProgramName->setFont(name);
    SetTextColor(lbProgramName, Qt::black);
    band->addWidget(lbProgramName);
    band->addStretch(1);

    Panel5 = new QWidget(parent);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFixedHeight(2);
    SetBackground(Panel5, QColor(160, 160, 160));
}

void DriveDialog::BuildBottomBand(QWidget* parent) {
    Panel3 = new QWidget(parent);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(69);
    auto* grid = new QGridLayout(Panel3);
    grid->setContentsMargins(0, 4, 0, 6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);

    lbAdminHint = new QLabel(Panel3);
    lbAdminHint->setObjectName(QStringLiteral("lbAdminHint"));
    SetTextColor(lbAdminHint, QColor(176, 0, 0));
    lbAdminHint->hide();
    lbCopyright = new QLabel(Panel3);
    lbCopyright->setObjectName(QStringLiteral("lbCopyright"));
    Label2 = new QLabel(Panel3);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    lbDiskManagement = new ClickLabel(Words(ShellText::DiskManagementLink), Panel3);
    lbDiskManagement->setObjectName(QStringLiteral("lbDiskManagement"));
    lbDiskManagement->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbDiskManagement->setCursor(Qt::PointingHandCursor);
    lbDiskManagement->OnClick = [this] { lbDiskManagementClick(); };
    btContinue = new QPushButton(Words(ShellText::ContinueButton), Panel3);
    btContinue->setObjectName(QStringLiteral("btContinue"));
    btContinue->setFixedSize(135, 32);
    btContinue->setDefault(true);
    // Stays off until SetContinueEnabled turns it on; while it is off, Enter cannot press it
    // either, although it is the default button.
    btContinue->setEnabled(false);
    connect(btContinue, &QPushButton::clicked, this, [this] { btContinueClick(); });
    btBack = new QPushButton(Words(ShellText::BackButton), Panel3);
    btBack->setObjectName(QStringLiteral("btBack"));
    btBack->setFixedSize(100, 32);
    // Push buttons in a dialog are auto-default unless told otherwise, and btBack would then take
    // Enter from btContinue while it has the focus.
    btBack->setAutoDefault(false);
    btBack->hide();

    grid->addWidget(lbAdminHint, 0, 0, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(lbDiskManagement, 0, 2, 1, 2, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(lbCopyright, 1, 0, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(Label2, 1, 1, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(btBack, 1, 2, Qt::AlignRight | Qt::AlignBottom);
    grid->addWidget(btContinue, 1, 3, Qt::AlignRight | Qt::AlignBottom);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);
}

void DriveDialog::SetTitles(const std::string& caption, const std::string& programName,
                            const std::string& copyright) {
    setWindowTitle(Text(caption));
    lbProgramName->setText(Text(programName));
    lbCopyright->setText(Text(copyright));
}

void DriveDialog::ShowScanResult(const std::string& text) { StatusBar->showMessage(Text(text)); }

// Covers the six list columns as UTF-8 and leaves the device path out. A row that does not exist
// gives six empty texts, as in RowTexts.
DriveRow DriveDialog::RowTextsOf(int row) const {
    const std::array<QString, 6> texts = RowTexts(row);
    DriveRow result;
    for (int c = 0; c < 6; ++c) result[c] = texts[c].toStdString();
    return result;
}

int DriveDialog::RowCount() const { return DriveList->topLevelItemCount(); }

void DriveDialog::FocusList() { DriveList->setFocus(); }

void DriveDialog::SetContinueEnabled(bool enabled) { btContinue->setEnabled(enabled); }

void DriveDialog::ShowAdministratorHint(bool shown) { lbAdminHint->setVisible(shown); }

void DriveDialog::RunModal() { exec(); }

void DriveDialog::Accept() { accept(); }

void DriveDialog::CloseWithoutChoice() { reject(); }

void DriveDialog::ShowFileError(const std::string& instruction, const std::string& content) {
    ShowTaskDialog(this, Words(ShellText::ErrorTitle), Text(instruction), Text(content), kTaskIconWarning, kTaskButtonOk);
}

// Rows count from 0; -1 means that none is selected, for instance after a click beside the rows.
int DriveDialog::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = DriveList->selectedItems();
    if (selected.isEmpty()) return -1;
    return DriveList->indexOfTopLevelItem(selected.front());
}

// In single-selection mode, making an item current also selects it. A row outside the list leaves
// the selection as it was.
void DriveDialog::SelectRow(int row) {
    QTreeWidgetItem* item = DriveList->topLevelItem(row);
    if (item == nullptr) return;
    DriveList->setCurrentItem(item);
    DriveList->scrollToItem(item);
}

std::array<QString, 6> DriveDialog::RowTexts(int row) const {
    std::array<QString, 6> texts;
    if (const QTreeWidgetItem* item = DriveList->topLevelItem(row))
        for (int c = 0; c < 6; ++c) texts[c] = item->text(c);
    return texts;
}

// Replaces all rows, which also drops the selection. The table counts from 1 and the list from 0:
// with count = 3, entries 1 to 3 become rows 0 to 2, so row r shows table[r + 1]. The caller must
// not pass a count beyond the table's entries.
void DriveDialog::FillList(const DriveTable& table, std::int64_t count, const DriveRow& fileRow) {
    DriveList->clear();
    for (std::int64_t k = 1; k <= count; ++k) {
        const TDeviceTable& entry = table[k];
        // A file entry shows the texts handed in by the caller; a disk's are made from its table
        // entry.
        const std::array<std::string, 6> texts = entry.IsFile ? fileRow : DriveListRow(entry);
        // Constructing the item with the list as parent appends it there and gives the list
        // ownership.
        auto* item = new QTreeWidgetItem(DriveList);
        for (int c = 0; c < 6; ++c) item->setText(c, Text(texts[c]));
        item->setText(6, Text(DevicePathText(entry)));
    }
}

// Leaves column 6, the device path, as FillList wrote it.
void DriveDialog::SetRowTexts(int row, const DriveRow& texts) {
    if (QTreeWidgetItem* item = DriveList->topLevelItem(row))
        for (int c = 0; c < 6; ++c) item->setText(c, Text(texts[c]));
}

void DriveDialog::DriveListClick() { DriveListClicked(*this); }

void DriveDialog::DriveListKeyDown(int key) {
    if (key == Qt::Key_Escape) EscapePressed();
}

// Closes with the same result as CloseWithoutChoice; the difference lies in RequestEnd, so the
// dialog's result alone does not tell the two apart.
void DriveDialog::EndProgram() {
    program_.RequestEnd();
    reject();
}

void DriveDialog::keyPressEvent(QKeyEvent* event) {
    // Escape anywhere in the dialog, not only in the list: the flow decides, the
    // dialog's own reject does not.
    if (event->key() == Qt::Key_Escape) {
        DriveListKeyDown(event->key());
        return;
    }
    // Other keys need the base class, which among other things lets Enter press the default
    // button.
    QDialog::keyPressEvent(event);
}

void DriveDialog::lbDiskManagementClick() {
    // The box below says that no tool was found, so it is left out when one is there but did not
    // start.
    if (OpenDiskUtility() || !DiskUtilityProgram().isEmpty()) return;
    QMessageBox box(QMessageBox::Information, Words(ShellText::DiskManagementLink), NoDiskUtilityText(), QMessageBox::Ok,
                    this);
    box.setObjectName(QStringLiteral("NoDiskUtilityBox"));
    box.button(QMessageBox::Ok)->setText(Words(ShellText::OkButton));
    box.exec();
}

// Writes `path` and `filterIndex` only when a file was chosen; after a cancel both keep their old
// values.
bool DriveDialog::RunFileDialog(QFileDialog& dialog, QString& path, int& filterIndex) {
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) return false;
    path = files.front();
    // indexOf counts from 0, so the second filter gives 1 + 1 = 2. A filter not in the list gives
    // -1 + 1 = 0, which the next line turns into 1.
    filterIndex = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
    if (filterIndex < 1) filterIndex = 1;
    return true;
}

void DriveDialog::ShowRefusal(const std::string& text, const std::string& caption, const char* kind) {
    // A box of its own, owned by no window.
    QMessageBox box(QMessageBox::Information, Text(caption), Text(text), QMessageBox::Ok);
    box.setObjectName(QString::fromLatin1(kind));
    // `kind` is the box's object name and also decides the button: only this kind gets the shell's
    // own word for OK, the others keep Qt's.
    if (std::string_view(kind) == "SmallDiskBox") box.button(QMessageBox::Ok)->setText(Words(ShellText::OkButton));
    box.exec();
}

bool DriveDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == DriveList && event->type() == QEvent::KeyPress) {
        // Escape, whatever modifier keys are held.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            DriveListKeyDown(key);
            // Consumed here; passed on, the key could travel up to keyPressEvent and be handled a
            // second time.
            return true;
        }
    } else if (watched == DriveList->viewport()) {
        switch (event->type()) {
            // The press itself still goes on to the list. Clearing the selection now means that
            // the handler run at the release already sees SelectedRow() as -1.
            case QEvent::MouseButtonPress: {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // As in the system's list views, a click beside the rows leaves none selected.
                if (mouse->button() == Qt::LeftButton && !DriveList->indexAt(mouse->position().toPoint()).isValid())
                    DriveList->clearSelection();
                break;
            }
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                    // Qt sends a double click as press, release, double click, release. The first
                    // release runs DriveListClick; the second belongs to the double click and only
                    // resets the flag, so the click handler runs once and not twice.
                    if (releaseEndsDoubleClick_)
                        releaseEndsDoubleClick_ = false;
                    else
                        DriveListClick();
                }
                break;
            case QEvent::MouseButtonDblClick:
                if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                    releaseEndsDoubleClick_ = true;
                    DriveListDblClick();
                    // Keeps the event from the list, so its own double-click handling does not run
                    // as well.
                    return true;
                }
                break;
            default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PrepareFileDialog(QFileDialog& dialog, long long filterIndex, const QString& folder) {
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const QStringList filters = QtNameFilters(QString::fromUtf8(kImageFileFilter));
    dialog.setNameFilters(filters);
    // Numbers from 1 to the count of filters are kept, others become 1: with two filters, 0 and 3
    // both select the first. The filter list must not be empty, since at() below needs a valid
    // position.
    const long long index = filterIndex >= 1 && filterIndex <= filters.size() ? filterIndex : 1;
    dialog.selectNameFilter(filters.at(static_cast<int>(index - 1)));
    // A remembered folder that is gone, or is no folder, leaves the dialog at its own starting
    // place.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) dialog.setDirectory(folder);
}

// Turns pairs of label and patterns into Qt's form, in the same order, so filter numbers mean the
// same in both. "Disks|*.img;*.imgc|All|*.*" becomes "Disks (*.img *.imgc)" and "All (*)".
QStringList QtNameFilters(const QString& windowsFilter) {
    const QStringList parts = windowsFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Steps by pairs; a last label without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            // Qt takes the dot literally, so "*.*" would hide files without an extension.
            if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
        }
        filters << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

// A relative path is resolved against the current directory; the folder need not exist, which
// PrepareFileDialog checks before using one.
QString FolderOfPath(const QString& path) { return QFileInfo(path).absolutePath(); }

}  // namespace platix::gui
