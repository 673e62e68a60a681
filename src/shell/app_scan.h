// The disk scans as the front ends run them: a disk whose device descriptor
// cannot be read ends the program through FatalError, in the middle of the scan.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/disk_scan.h"
#include "shell/app_state.h"

namespace platix {

// Scans into app.Catalogue; returns the dialog's status-bar text.
std::string ScanSourceTable(AppState& app);
std::string ScanTargetTable(AppState& app, std::int64_t sourceSelection);

}  // namespace platix
