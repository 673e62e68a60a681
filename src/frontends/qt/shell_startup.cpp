#include "frontends/qt/shell_startup.h"

#include <QDialog>
#include <QLabel>
#include <QStatusBar>
#include <chrono>
#include <thread>

#include "device/device_io.h"
#include "frontends/qt/source_dialog.h"
#include "frontends/qt/target_dialog.h"
#include "shell/command_line.h"
#include "shell/event_log.h"
#include "frontends/qt/click_label.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/program.h"
#include "shell/shell_texts.h"

namespace platix::gui {
namespace {

// Caption, program-name label and copyright label of a selection dialog.
void TitleSelectionDialog(QDialog* dialog, const QString& caption, const QString& programName,
                          const QString& copyright) {
    if (dialog == nullptr) return;
    dialog->setWindowTitle(caption);
    // The labels are found by object name. Renaming one in the dialog leaves its text unset
    // without any error.
    if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lbProgramName"))) label->setText(programName);
    if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("lbCopyright"))) label->setText(copyright);
}

void SetTextColor(QWidget* widget, const QColor& color) {
    // The palette is changed in a copy and set again, so the widget's other colours stay as they
    // were.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

}  // namespace

void ShellStartup(Program& program) {
    AppState& app = program.App;
    TFmMain& main = *program.FmMain;

    // The switch can only turn debug mode on; without it a value set earlier stays.
    if (DebugSwitchGiven(program.Arguments)) app.DebugMode = true;

    if (!SystemInterfacesPresent())
        FatalError(app, "仅支持以下版本的 Windows: 2003, 2008, XP, Vista, 7", "错误");

    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const QString title = QString::fromStdString(ProductTitle());
    const QString programName = QString::fromStdString(AsciiUpper(ProductTitle()));
    const QString copyright = QString::fromStdString(CopyrightLine());
    TitleSelectionDialog(program.FmChoose.get(), QStringLiteral("源设备选择 - ") + title, programName, copyright);
    TitleSelectionDialog(program.fmSelectTarget.get(), QStringLiteral("目标设备选择 - ") + title, programName,
                         copyright);
    main.setWindowTitle(title);

    main.lbCopyright->setText(copyright);
    SetTextColor(main.lbCopyright, Qt::gray);
    // Only the weight is set in this font, so family and size still come from what each widget
    // inherits.
    QFont bold;
    bold.setBold(true);
    main.lbCopyright->setFont(bold);
    SetTextColor(main.lbAbout, Qt::blue);
    QFont link = main.lbAbout->font();
    link.setUnderline(true);
    main.lbAbout->setFont(link);

    // A library that is already bound is left alone. After binding, the second test decides
    // whether it worked, and a failure is fatal.
    if (!SetupApiBound(program.DeviceLibrary)) {
        BindSetupApi(program.DeviceLibrary);
        if (!SetupApiBound(program.DeviceLibrary)) FatalError(app, "错误 #01704", "错误");
    }

    main.StatusBar->setFont(bold);
}

}  // namespace platix::gui
