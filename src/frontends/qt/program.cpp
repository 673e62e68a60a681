/*
 * Takes the desktop program from Qt's set-up to the exit code. RunProgram installs the error box
 * before any window exists, builds the windows, connects the copy job and shows the main window,
 * which runs the start-up inside show(). Both window creation and that first showing can ask for
 * the end while no event loop is running, so EndRequested is tested after each of them and
 * ExitCode is returned without entering the loop.
 */
#include "frontends/qt/program.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QIcon>
#include <QMessageBox>

#include "frontends/qt/source_dialog.h"
#include "frontends/qt/target_dialog.h"
#include "frontends/qt/main_window_job.h"
#include "frontends/qt/about_box.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/qt_translations.h"
#include "frontends/qt/terms_dialog.h"

namespace platix::gui {

Program::Program(AppState& app, std::vector<std::string> arguments) : DesktopProgram(app, std::move(arguments)) {}

Program::~Program() = default;

// Qt's exit acts on a running event loop only, so an end requested earlier has to be caught by the
// tests in RunProgram.
void Program::LeaveMainLoop(int exitCode) { QCoreApplication::exit(exitCode); }

void SetUpApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Platix"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kProductVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.platix.Platix"));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 72, 96, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    LoadQtTranslations();
}

void UseErrorBoxes(AppState& app) {
    app.FatalHandler = [](const std::string& text, const std::string& caption) {
        QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Ok);
        box.exec();
    };
}

void CreateWindows(Program& program) {
    // The main window comes first because the about box receives a pointer to it; destruction in
    // reverse order keeps that pointer valid.
    program.FmMain = std::make_unique<TFmMain>(program);
    program.FmChoose = std::make_unique<TFmChoose>(program);
    program.fmSelectTarget = std::make_unique<TfmSelectTarget>(program);
    program.fmLicenseAgreement = std::make_unique<TfmLicenseAgreement>(program);
    program.fmLicenseAgreement->FormCreate();
    program.fmAbout = std::make_unique<TfmAbout>(program.FmMain.get());
}

int RunProgram(AppState& app, std::vector<std::string> arguments) {
    SetUpApplication();
    UseErrorBoxes(app);
    Program program(app, std::move(arguments));
    CreateWindows(program);
    // Declined terms end the run here, before the main window is shown.
    if (program.EndRequested) return program.ExitCode;
    ConnectCopyJob(program);
    // The first showing runs the start-up and the flow that follows it.
    program.FmMain->show();
    if (program.EndRequested) return program.ExitCode;
    program.MainLoopRunning = true;
    const int code = QApplication::exec();
    program.MainLoopRunning = false;
    return code;
}

}  // namespace platix::gui
