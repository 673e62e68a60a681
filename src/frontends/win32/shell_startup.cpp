/*
 * Runs the start-up steps in a fixed order: the debug switch and the system check come before any
 * window is touched, then the titles are set, the device library is bound and the main window gets
 * its look. The product title is built once and shared by all the windows.
 */
#include "frontends/win32/shell_startup.h"

#include <chrono>
#include <thread>

#include "frontends/win32/drive_dialog.h"
#include "device/device_io.h"
#include "shell/command_line.h"
#include "shell/event_log.h"
#include "shell/shell_texts.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/program.h"
#include "frontends/win32/window_base.h"

namespace platix::win32 {

void ShellStartup(Program& program) {
    AppState& app = program.App;
    TFmMain& main = *program.FmMain;

    if (DebugSwitchGiven(program.Arguments)) app.DebugMode = true;

    if (!SystemInterfacesPresent())
        FatalError(app, "仅支持以下版本的 Windows: 2003, 2008, XP, Vista, 7", "错误");

    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const std::string title = ProductTitle();
    const std::string programName = AsciiUpper(title);
    const std::string copyright = CopyrightLine();
    // Either dialog may be null and is then skipped, but the main window must exist.
    if (program.FmChoose) program.FmChoose->SetTitles("源设备选择 - " + title, programName, copyright);
    if (program.fmSelectTarget) program.fmSelectTarget->SetTitles("目标设备选择 - " + title, programName, copyright);
    SetWindowText(main.Handle(), title);
    SetWindowText(main.lbCopyright, copyright);

    // A library that is already bound is kept; otherwise one bind is tried and its result checked.
    if (!SetupApiBound(program.DeviceLibrary)) {
        BindSetupApi(program.DeviceLibrary);
        if (!SetupApiBound(program.DeviceLibrary)) FatalError(app, "错误 #01704", "错误");
    }

    main.ApplyStartupLook();
}

}  // namespace platix::win32
