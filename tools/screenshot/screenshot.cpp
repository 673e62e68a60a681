// Runs the desktop program as a first-time user would see it and saves a PNG of
// every window it shows: the terms dialog (accepted), the main window and the
// about box. Usage: platix-screenshot OUTPUT_FOLDER (tools/screenshot.sh runs it
// under a virtual X server with a fresh settings folder).
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <set>
#include <string>

#include "shell/app_state.h"
#include "shell/gui/about_box.h"
#include "shell/gui/main_window.h"
#include "shell/gui/program.h"
#include "shell/gui/terms_dialog.h"

namespace {

using platix::gui::Program;

// Looks at the screen every 100 ms: saves each new window once it has been up for
// a moment, then answers it the way a user would.
class Photographer {
public:
    Photographer(Program& program, QString folder) : program_(program), folder_(std::move(folder)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(100);
    }

    bool Finished() const { return saved_.size() == 3; }

private:
    void Save(QWidget* window) {
        const QString name = window->objectName();
        const QString path = QDir(folder_).filePath(name + QStringLiteral(".png"));
        if (!window->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        saved_.insert(name.toStdString());
        std::printf("%s\n", qPrintable(path));
    }

    void Tick() {
        if (++ticks_ > 300) {
            std::fprintf(stderr, "gave up waiting for the windows\n");
            QCoreApplication::exit(1);
            return;
        }
        // Give a window two ticks to lay itself out before it is saved.
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* current = modal ? modal : (program_.FmMain && program_.FmMain->isVisible() ? program_.FmMain.get() : nullptr);
        if (current != seen_) {
            seen_ = current;
            settled_ = 0;
            return;
        }
        if (current == nullptr || ++settled_ < 2) return;
        const std::string name = current->objectName().toStdString();
        if (saved_.count(name) == 0) Save(current);

        if (current == program_.fmLicenseAgreement.get()) {
            program_.fmLicenseAgreement->Button1->click();
        } else if (current == program_.fmAbout.get()) {
            program_.fmAbout->btClose->click();
        } else if (current == program_.FmMain.get()) {
            if (saved_.count("fmAbout") == 0)
                QTimer::singleShot(0, program_.FmMain.get(), [this] { program_.FmMain->lbAboutClick(); });
            else
                QCoreApplication::exit(Finished() ? 0 : 1);
        } else if (modal != nullptr) {
            modal->close();
        }
        seen_ = nullptr;
    }

    Program& program_;
    QString folder_;
    QTimer timer_;
    std::set<std::string> saved_;
    QWidget* seen_ = nullptr;
    int settled_ = 0;
    int ticks_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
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
    Program program(app, {});
    Photographer photographer(program, folder);
    platix::gui::CreateWindows(program);
    if (program.EndRequested) return 1;
    program.FmMain->show();
    if (program.EndRequested) return 1;
    program.MainLoopRunning = true;
    const int code = QApplication::exec();
    return code == 0 && photographer.Finished() ? 0 : 1;
}
