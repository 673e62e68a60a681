// The desktop program's entry.
#include <QApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/app_state.h"
#include "shell/command_line.h"
#include "frontends/qt/program.h"

int main(int argc, char* argv[]) {
    // The program reads only its first argument; Qt gets none of them, so no
    // toolkit option on the command line changes anything.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Answered before the toolkit starts, so they work without a display.
    switch (platix::InfoRequestOf(arguments)) {
        case platix::InfoRequest::Help: std::fputs(platix::DesktopUsageText().c_str(), stdout); return 0;
        case platix::InfoRequest::Version: std::fputs(platix::DesktopVersionText().c_str(), stdout); return 0;
        case platix::InfoRequest::None: break;
    }
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication toolkit(toolkitArgc, toolkitArgv);
    platix::AppState app;
    return platix::gui::RunProgram(app, std::move(arguments));
}
