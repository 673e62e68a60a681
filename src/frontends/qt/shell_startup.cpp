#include "frontends/qt/shell_startup.h"

#include "frontends/qt/main_window.h"
#include "frontends/qt/program.h"
#include "frontends/qt/source_dialog.h"
#include "frontends/qt/target_dialog.h"
#include "shell/desktop_flow.h"

namespace platix::gui {

FlowEnd ShellStartup(Program& program) {
    const FlowEnd end = ShellStartup(program.App, program.Arguments, program.DeviceLibrary, *program.FmMain,
                                     program.FmChoose.get(), program.fmSelectTarget.get());
    if (end != FlowEnd::GoOn) program.EndFlow(end);
    return end;
}

}  // namespace platix::gui
