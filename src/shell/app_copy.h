// The copy job on the program's own state: the catalogue's selected entries become
// the run's endpoints, and the job reports through the log's texts of the copy
// engine.
#pragma once

#include "job/copy_job.h"
#include "copy/rescue_map.h"
#include "shell/app_state.h"

namespace platix {

// The three lines that open the log of a run: a blank, "Platix 1.20; " and the
// project's address, a blank.
void LogRunHeader(AppState& app);
// The selected source (target) entry as the run's endpoint, named as the user sees
// it, and opened.
CopyOpenResult OpenCopySource(AppState& app);
CopyOpenResult OpenCopyTarget(AppState& app);
CopyOpenResult OpenCopyHandles(AppState& app);
// An opened compressed source whose record index reports damage (the index is
// damaged, or its records cannot be followed to the end) says so in the log,
// before any job starts.
void LogImageDamage(AppState& app);
JobResult StartCopy(AppState& app, CopyFrontEnd& front);
// The same, keeping in `map` what the job did with each source byte.
JobResult StartCopy(AppState& app, CopyFrontEnd& front, RescueMap& map);
CopyOutcome RunCopy(AppState& app, CopyFrontEnd& front);
CopyOutcome CopyBlocks(AppState& app, CopyFrontEnd& front);
// The main window is closing: as RequestClose of the copy job, with the run's Stop.
bool RequestClose(AppState& app);

}  // namespace platix
