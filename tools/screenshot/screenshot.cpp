// Runs the desktop program the way a first-time user does and saves a PNG of every
// window it shows: the terms dialog (accepted), the source dialog with an image
// file opened in its file row, the target dialog with a new compressed image named,
// the main window after that copy, and the about box.
// Usage: platix-screenshot OUTPUT_FOLDER SOURCE_IMAGE TARGET_FILE
// (tools/screenshot.sh runs it under a virtual X server with a fresh settings
// folder and a sample image). Only the two files are read and written.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "frontends/qt/source_dialog.h"
#include "frontends/qt/target_dialog.h"
#include "frontends/qt/main_window_job.h"
#include "shell/app_state.h"
#include "frontends/qt/about_box.h"
#include "frontends/qt/main_window.h"
#include "frontends/qt/program.h"
#include "frontends/qt/terms_dialog.h"
#include "shell/settings_store.h"

namespace {

using platix::gui::DriveDialog;
using platix::gui::Program;

// Looks at the screen every 100 ms: saves each new window once it has settled,
// then answers it the way a user would.
class Photographer {
public:
    Photographer(Program& program, QString folder, QString target)
        : program_(program), folder_(std::move(folder)), target_(std::move(target)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(100);
    }

    bool Finished() const { return saved_.size() == 5; }

private:
    void Save(QWidget* window) {
        const QString name = window->objectName();
        const QString path = QDir(folder_).filePath(name + QStringLiteral(".png"));
        if (!window->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        saved_.insert(name.toStdString());
        std::printf("%s\n", qPrintable(path));
    }

    // Later, from the event loop: the handlers open modal windows of their own.
    void Later(std::function<void()> action) { QTimer::singleShot(0, program_.FmMain.get(), std::move(action)); }

    static void SelectFileRow(DriveDialog& dialog) {
        const int fileRow = dialog.DriveList->topLevelItemCount() - 1;
        dialog.SelectRow(fileRow);
        dialog.DriveListClick();
    }

    void Tick() {
        if (++ticks_ > 600) {
            std::fprintf(stderr, "gave up waiting for the windows\n");
            QCoreApplication::exit(1);
            return;
        }
        // The copy runs inside the Start handler; wait for its end.
        if (copying_) return;
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* current = modal ? modal : (program_.FmMain && program_.FmMain->isVisible() ? program_.FmMain.get() : nullptr);
        if (current != seen_) {
            seen_ = current;
            settled_ = 0;
            return;
        }
        // Give a window a few ticks to lay itself out before it is saved.
        if (current == nullptr || ++settled_ < 3) return;
        seen_ = nullptr;

        if (auto* save = qobject_cast<QFileDialog*>(current)) {
            save->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target_);
            static_cast<QDialog*>(save)->done(QDialog::Accepted);
            return;
        }
        const std::string name = current->objectName().toStdString();
        if (current == program_.fmLicenseAgreement.get()) {
            Save(current);
            program_.fmLicenseAgreement->Button1->click();
        } else if (current == program_.FmChoose.get()) {
            // The image opened last time fills the file row; a file source needs no root.
            SelectFileRow(*program_.FmChoose);
            Save(current);
            program_.FmChoose->btContinue->click();
        } else if (current == program_.fmSelectTarget.get()) {
            DriveDialog& dialog = *program_.fmSelectTarget;
            if (!named_) {
                named_ = true;
                Later([&dialog] {
                    SelectFileRow(dialog);
                    dialog.DriveListDblClick();
                });
                return;
            }
            Save(current);
            dialog.btContinue->click();
        } else if (current == program_.fmAbout.get()) {
            Save(current);
            program_.fmAbout->btClose->click();
        } else if (current == program_.FmMain.get()) {
            if (!copied_) {
                copied_ = true;
                Later([this] {
                    copying_ = true;
                    program_.FmMain->btRunBenchmarks->click();
                    copying_ = false;
                });
            } else if (saved_.count(name) == 0) {
                Save(current);
                Later([this] { program_.FmMain->lbAboutClick(); });
            } else {
                QCoreApplication::exit(Finished() ? 0 : 1);
            }
        } else if (modal != nullptr) {
            std::fprintf(stderr, "unexpected window %s\n", name.c_str());
            modal->close();
        }
    }

    Program& program_;
    QString folder_;
    QString target_;
    QTimer timer_;
    std::set<std::string> saved_;
    QWidget* seen_ = nullptr;
    int settled_ = 0;
    int ticks_ = 0;
    bool named_ = false;
    bool copied_ = false;
    bool copying_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER SOURCE_IMAGE TARGET_FILE\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication toolkit(toolkitArgc, toolkitArgv);
    QDir().mkpath(folder);

    platix::AppState app;
    platix::gui::SetUpApplication();
    platix::gui::UseErrorBoxes(app);
    // As if the image had been opened in an earlier run.
    platix::WriteSetting(platix::kSourceDiskFilePathFile, QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath().toStdString());
    Program program(app, {});
    Photographer photographer(program, folder, QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath());
    platix::gui::CreateWindows(program);
    if (program.EndRequested) return 1;
    platix::gui::ConnectCopyJob(program);
    program.FmMain->show();
    if (program.EndRequested) return 1;
    program.MainLoopRunning = true;
    const int code = QApplication::exec();
    return code == 0 && photographer.Finished() ? 0 : 1;
}
