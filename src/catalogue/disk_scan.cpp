#include "catalogue/disk_scan.h"

#include "device/device_io.h"
#include "device/identify.h"
#include "device/volume_lock.h"

namespace platix {

namespace {

constexpr std::uint32_t kHighestDiskNumber = 255;

// Scans the disks into `table`; a disk whose path equals `leaveOut` is not listed
// (an empty text leaves nothing out). Returns the new count.
std::int64_t ScanTable(AppState& app, DriveTable& table, const std::string& leaveOut) {
    table.Clear();
    std::int64_t count = 0;
    for (std::uint32_t n = 0; n <= kHighestDiskNumber && count < kMaxDisksInTable; ++n) {
        const std::string path = PhysicalDrivePath(n);
        const Handle h = OpenDevice(path, kGenericRead, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
        if (h == kInvalidHandle) continue;
        TIdentifyDeviceData data;
        if (IdentifyDevice(app, h, data) != 0 || (!leaveOut.empty() && path == leaveOut)) {
            CloseDevice(h);
            continue;
        }
        TDeviceTable& entry = table[++count];
        entry = TDeviceTable{};
        entry.DevicePath = path;
        entry.DeviceNumber = n;
        entry.IdentifyData = data;
        entry.AssociatedPartitions = DiskVolumeLetters(app, n);
        CloseDevice(h);
    }
    table[++count] = EmptyFileEntry();
    return count;
}

}  // namespace

std::string DisksFoundText(std::int64_t disks) { return "找到磁盘:        " + std::to_string(disks); }

std::string ScanSourceTable(AppState& app) {
    DriveCatalogue& c = app.Catalogue;
    c.SourceTableCount = ScanTable(app, c.SourceTable, {});
    return DisksFoundText(c.SourceTableCount - 1);
}

std::string ScanTargetTable(AppState& app, std::int64_t sourceSelection) {
    DriveCatalogue& c = app.Catalogue;
    const std::string sourcePath = c.SourceTable[sourceSelection].DevicePath;
    c.TargetTableCount = ScanTable(app, c.TargetTable, sourcePath);
    return DisksFoundText(c.TargetTableCount - 1);
}

}  // namespace platix
