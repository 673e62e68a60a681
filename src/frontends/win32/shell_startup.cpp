#include "frontends/win32/shell_startup.h"

#include "frontends/win32/drive_dialog.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/program.h"
#include "shell/desktop_flow.h"

namespace platix::win32 {

FlowEnd ShellStartup(Program& program) {
    const FlowEnd end = ShellStartup(program.App, program.Arguments, program.DeviceLibrary, *program.FmMain,
                                     program.FmChoose.get(), program.fmSelectTarget.get());
    if (end != FlowEnd::GoOn) program.EndFlow(end);
    return end;
}

}  // namespace platix::win32
