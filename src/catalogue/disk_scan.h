// The disk scans that fill the two drive tables: one entry for every disk that
// opens and identifies (at most 15, by increasing number), then the image-file entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/event_log.h"
#include "catalogue/drive_table.h"
#include "device/device_events.h"

namespace platix {

struct ScanResult {
    // The status-bar text of the table's dialog ("找到磁盘:" and the number of disks).
    std::string StatusText;
    // Set when a disk's device descriptor could not be read: the scan stopped there
    // and the program ends with this message.
    std::optional<FatalMessage> Fatal;
};

// Fills the source table and its count.
ScanResult ScanSourceTable(EventLog& log, DriveCatalogue& catalogue);
// Fills the target table and its count, leaving out the disk of source entry
// `sourceSelection` (1 to the source count).
ScanResult ScanTargetTable(EventLog& log, DriveCatalogue& catalogue, std::int64_t sourceSelection);
// The status-bar text for a number of disks found.
std::string DisksFoundText(std::int64_t disks);

}  // namespace platix
