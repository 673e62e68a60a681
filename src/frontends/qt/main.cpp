// The desktop program's entry.
#include <QApplication>
#include <string>
#include <vector>

#include "shell/app_state.h"
#include "frontends/qt/program.h"

int main(int argc, char* argv[]) {
    // The program reads only its first argument; Qt gets none of them, so no
    // toolkit option on the command line changes anything.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication toolkit(toolkitArgc, toolkitArgv);
    platix::AppState app;
    return platix::gui::RunProgram(app, std::move(arguments));
}
