// The flow of the desktop programs around the main window, the same for the Qt
// program and platix.exe: start-up (switches, system checks, titles), the two
// selection dialogs after the scans, the job shown in the window, and the options
// the window remembers. The front ends show it through MainWindowView and the
// dialogs' flows; a failure the program cannot go on from comes back as
// FlowEnd::Fatal, already shown, for the front end's main to end the program.
#pragma once

#include <string>
#include <vector>

#include "device/library_binding.h"
#include "shell/app_state.h"
#include "shell/desktop_views.h"
#include "shell/drive_dialog_flow.h"
#include "shell/event_log.h"

namespace platix {

// ShellStartup: the "--debug" switch, the system check, the titles of the main
// window and of the dialogs there are, the device-installation library.
FlowEnd ShellStartup(AppState& app, const std::vector<std::string>& arguments, LibraryBinding& deviceLibrary,
                     MainWindowView& main, DriveDialogView* source, DriveDialogView* target);

// The source scan and dialog, then the target scan (leaving out the source disk)
// and dialog; "< 返回" in the target dialog goes back to the source dialog. Quit
// when a dialog was left without a choice.
FlowEnd ChooseSourceAndTarget(AppState& app, DriveDialogView& source, DriveDialogView& target);

// Source and target opened: their names in the window, the exact encoder's box
// as remembered, usable only for a compressed image, and the box that extends the
// last partition as remembered, usable only for a larger disk target; the box that
// goes past damaged records, shown unticked for a compressed image source, and
// "检查镜像..." beside it.
void ShowCopyJob(AppState& app, MainWindowView& main);

// The verify box as remembered from the last run.
void ShowRememberedVerify(AppState& app, MainWindowView& main);
// The all-sectors box as remembered from the last run (unticked at first: only
// what a disk's file systems use is copied).
void ShowRememberedAllSectors(AppState& app, MainWindowView& main);
// The boxes changed: they take effect with the next Start and are remembered for
// the next run (the exact encoder and the last partition's growth only while their
// boxes are usable).
void VerifyChosen(AppState& app, bool on);
void AllSectorsChosen(AppState& app, bool on);
void ExactLevelChosen(AppState& app, bool ticked, bool usable);
void GrowLastChosen(AppState& app, bool ticked, bool usable);
// "跳过损坏的记录" changed: the next job of this source restores a damaged record as
// far as it decodes, zeros for the rest, and goes on (not remembered).
void SkipDamageChosen(AppState& app, bool on);

}  // namespace platix
