// The disk scans as the front ends run them: a disk whose device descriptor
// cannot be read stops the scan, and the fatal error is shown through the front end.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/disk_scan.h"
#include "shell/app_state.h"

namespace platix {

// Scans into app.Catalogue; returns the dialog's status-bar text, or the fatal
// error (already shown) that ends the program.
ScanResult ScanSourceTable(AppState& app);
ScanResult ScanTargetTable(AppState& app, std::int64_t sourceSelection);

}  // namespace platix
