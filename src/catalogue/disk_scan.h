// The disk scans that fill the two drive tables: one entry for every disk that
// opens and identifies (at most 15, by increasing number), then the image-file entry.
#pragma once

#include <cstdint>
#include <string>

#include "shell/app_state.h"

namespace platix {

// Fills the source table and its count. Returns the status-bar text of the source
// dialog ("找到磁盘:" and the number of disks).
std::string ScanSourceTable(AppState& app);
// Fills the target table and its count, leaving out the disk of source entry
// `sourceSelection` (1 to the source count). Returns the target dialog's
// status-bar text.
std::string ScanTargetTable(AppState& app, std::int64_t sourceSelection);
// The status-bar text for a number of disks found.
std::string DisksFoundText(std::int64_t disks);

}  // namespace platix
