/*
 * Runs the desktop program from common controls to exit code. RunProgram creates the windows,
 * RunMainLoop plugs in the copy job, shows the main window and pumps messages. EndRequested is
 * checked after each of the two start-up stages, so a run that ends early never enters the loop.
 */
#include "frontends/win32/program.h"

#include <windows.h>

#include <commctrl.h>

#include "frontends/win32/drive_dialog.h"
#include "frontends/win32/main_window_job.h"
#include "frontends/win32/about_box.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/prompts.h"
#include "frontends/win32/terms_dialog.h"

namespace platix::win32 {

Program::Program(AppState& app, std::vector<std::string> arguments) : DesktopProgram(app, std::move(arguments)) {}

// Defined here because the header only forward-declares the window classes, and unique_ptr needs
// the complete types to delete them.
Program::~Program() = default;

// The code travels in WM_QUIT and comes back as msg.wParam in RunMainLoop.
void Program::LeaveMainLoop(int exitCode) { PostQuitMessage(exitCode); }

void UseErrorBoxes(AppState& app) {
    app.FatalHandler = [](const std::string& text, const std::string& caption) {
        ShowMessageBox(nullptr, text, caption, MB_OK | MB_ICONERROR | MB_TASKMODAL);
    };
}

void CreateWindows(Program& program) {
    program.FmMain = std::make_unique<TFmMain>(program);
    program.FmChoose = MakeSourceDialog(program);
    program.fmSelectTarget = MakeTargetDialog(program);
    program.fmLicenseAgreement = std::make_unique<TfmLicenseAgreement>(program);
    program.fmLicenseAgreement->FormCreate();
    program.fmAbout = std::make_unique<TfmAbout>(program.FmMain->Handle());
}

int RunMainLoop(Program& program) {
    // Must come before Show, as AfterStartup runs during the first showing.
    ConnectCopyJob(program);
    program.FmMain->Show();
    if (program.EndRequested) return program.ExitCode;
    program.MainLoopRunning = true;
    MSG msg{};
    int code = 0;
    while (true) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // GetMessageW returns 0 for WM_QUIT and -1 on an error, which ends the loop with code 1.
        if (got <= 0) {
            code = got == 0 ? static_cast<int>(msg.wParam) : 1;
            break;
        }
        // Gives the main window Tab and arrow-key navigation; a message handled here must not be
        // dispatched again.
        if (!IsDialogMessageW(program.FmMain->Handle(), &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    program.MainLoopRunning = false;
    return code;
}

int RunProgram(AppState& app, std::vector<std::string> arguments) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    UseErrorBoxes(app);
    Program program(app, std::move(arguments));
    CreateWindows(program);
    if (program.EndRequested) return program.ExitCode;
    return RunMainLoop(program);
}

}  // namespace platix::win32
