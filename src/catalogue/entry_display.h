// How a drive-table entry is shown: its one-line title and its list row.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "catalogue/drive_table.h"

namespace platix {

// The bus column's text for a bus-type code.
std::string BusTypeName(std::int64_t busType);
// The bytes an entry's list row and title show: LBA times the entry's sector size
// (512 when it has none), limited to the signed 64-bit range.
std::int64_t EntryCapacityBytes(const TIdentifyDeviceData& data);
// The one-line title of entry `index` of `table`.
std::string FormatDriveTitle(const DriveTable& table, std::int64_t index);
// The six columns of an entry's list row.
std::array<std::string, 6> DriveListRow(const TDeviceTable& entry);

}  // namespace platix
