/*
 * Runs the disk scans on the program's own catalogue. ShowFatal shows a fatal error but still
 * returns the result, so callers must check Fatal themselves.
 */
#include "shell/app_scan.h"

#include "shell/event_log.h"

namespace platix {

namespace {

ScanResult ShowFatal(AppState& app, ScanResult result) {
    if (result.Fatal) FatalError(app, result.Fatal->Text, result.Fatal->Caption);
    return result;
}

}  // namespace

ScanResult ScanSourceTable(AppState& app) { return ShowFatal(app, ScanSourceTable(app, app.Catalogue)); }

ScanResult ScanTargetTable(AppState& app, std::int64_t sourceSelection) {
    return ShowFatal(app, ScanTargetTable(app, app.Catalogue, sourceSelection));
}

}  // namespace platix
