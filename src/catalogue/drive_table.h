// Drive records (one entry: device/drive_entry.h) and the two drive tables the user
// picks source and target from.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "device/drive_entry.h"

namespace platix {

inline constexpr std::int64_t kDriveTableCapacity = 16;
inline constexpr std::int64_t kMaxDisksInTable = kDriveTableCapacity - 1;

// 16 entries indexed 1 to 16; any other index throws std::out_of_range.
class DriveTable {
public:
    TDeviceTable& operator[](std::int64_t index) { return entries_.at(Slot(index)); }
    const TDeviceTable& operator[](std::int64_t index) const { return entries_.at(Slot(index)); }
    void Clear() { entries_ = {}; }

private:
    static std::size_t Slot(std::int64_t index) {
        if (index < 1 || index > kDriveTableCapacity)
            throw std::out_of_range("drive table index " + std::to_string(index) + " outside 1..16");
        return static_cast<std::size_t>(index - 1);
    }
    std::array<TDeviceTable, kDriveTableCapacity> entries_{};
};

// The image-file entry as a scan leaves it: empty but for a sector size of 512.
inline TDeviceTable EmptyFileEntry() {
    TDeviceTable entry;
    entry.IsFile = true;
    entry.IdentifyData.SectorSize = 512;
    return entry;
}

// Both tables, their counts and the selections, as one run keeps them.
struct DriveCatalogue {
    DriveTable SourceTable;
    DriveTable TargetTable;
    std::int64_t SourceTableCount = 0;
    std::int64_t TargetTableCount = 0;
    std::int64_t SourceSelection = -1;
    std::int64_t TargetSelection = -1;

    TDeviceTable& Source() { return SourceTable[SourceSelection]; }
    TDeviceTable& Target() { return TargetTable[TargetSelection]; }
};

}  // namespace platix
