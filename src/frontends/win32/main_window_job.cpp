/*
 * Fills the main window's callbacks, so that its first showing, Start, a new choice and the option
 * boxes reach the copy job and the application state. Nothing runs here except restoring two
 * remembered boxes; the window calls the rest later.
 */
#include "frontends/win32/main_window_job.h"

#include <windows.h>

#include "frontends/win32/drive_dialog.h"
#include "frontends/win32/main_window.h"
#include "frontends/win32/program.h"
#include "shell/desktop_copy_job.h"
#include "shell/desktop_flow.h"

namespace platix::win32 {
namespace {

bool IsChecked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

}  // namespace

// FmMain must already exist. The callbacks keep references, so program and its App must outlive
// their use.
void ConnectCopyJob(Program& program) {
    TFmMain& main = *program.FmMain;
    AppState& app = program.App;
    main.AfterStartup = [&program] {
        program.EndFlow(PrepareCopyJob(program.App, *program.FmChoose, *program.fmSelectTarget, *program.FmMain));
    };
    ShowRememberedVerify(app, main);
    ShowRememberedAllSectors(app, main);
    main.OptionsChanged = [&main, &app] {
        VerifyChosen(app, IsChecked(main.cbVerify));
        AllSectorsChosen(app, IsChecked(main.cbAllSectors));
        // The enabled state goes along with the tick, because a greyed-out box can still be
        // ticked.
        ExactLevelChosen(app, IsChecked(main.cbExactLevel), IsWindowEnabled(main.cbExactLevel) != FALSE);
        GrowLastChosen(app, IsChecked(main.cbGrowLast), IsWindowEnabled(main.cbGrowLast) != FALSE);
    };
    main.StartCopy = [&main] { main.Job->Start(); };
    main.ChooseAgain = [&program] {
        program.EndFlow(program.FmMain->Job->ChooseAgain(*program.FmChoose, *program.fmSelectTarget, *program.FmMain));
    };
}

}  // namespace platix::win32
