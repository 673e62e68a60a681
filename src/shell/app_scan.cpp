#include "shell/app_scan.h"

#include "shell/event_log.h"

namespace platix {

namespace {

std::string EndOnFatal(AppState& app, ScanResult result) {
    if (result.Fatal) FatalError(app, result.Fatal->Text, result.Fatal->Caption);
    return std::move(result.StatusText);
}

}  // namespace

std::string ScanSourceTable(AppState& app) { return EndOnFatal(app, ScanSourceTable(app, app.Catalogue)); }

std::string ScanTargetTable(AppState& app, std::int64_t sourceSelection) {
    return EndOnFatal(app, ScanTargetTable(app, app.Catalogue, sourceSelection));
}

}  // namespace platix
