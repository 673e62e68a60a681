/*
 * Fills a drive table by trying the physical disk numbers in order and listing those that open and
 * identify. Source and target scans share ScanTable; the target scan passes the source disk's path
 * so that it is left out. The image-file entry comes last, so a table's count is one more than its
 * disks.
 */
#include "catalogue/disk_scan.h"

#include "device/device_io.h"
#include "device/identify.h"
#include "device/volume_lock.h"

namespace platix {

namespace {

constexpr std::uint32_t kHighestDiskNumber = 255;

// Scans the disks into `table`; a disk whose path equals `leaveOut` is not listed
// (an empty text leaves nothing out). Sets `count` to the new count, unless a
// disk's descriptor cannot be read: then the scan stops with that failure.
std::optional<FatalMessage> ScanTable(EventLog& log, DriveTable& table, std::int64_t& count,
                                      const std::string& leaveOut) {
    table.Clear();
    std::int64_t found = 0;
    // Stopping at 15 disks keeps one of the 16 slots free for the image-file entry added after the
    // loop.
    for (std::uint32_t n = 0; n <= kHighestDiskNumber && found < kMaxDisksInTable; ++n) {
        const std::string path = PhysicalDrivePath(n);
        const Handle h = OpenDevice(path, kGenericRead, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
        // Disk numbers may have gaps, so one that does not open is passed over and the scan goes
        // on.
        if (h == kInvalidHandle) continue;
        TIdentifyDeviceData data;
        std::uint32_t errorCode = 0;
        const std::int64_t identified = IdentifyDevice(h, data, errorCode);
        // This failure ends the whole scan, unlike other identify errors, which only drop the
        // disk. The table then holds the disks found so far without a file entry, and count keeps
        // its earlier value.
        if (identified == kIdentifyDescriptorUnreadable) {
            FatalMessage fatal = DescriptorFailureMessage(errorCode);
            CloseDevice(h);
            return fatal;
        }
        if (identified != 0 || (!leaveOut.empty() && path == leaveOut)) {
            CloseDevice(h);
            continue;
        }
        TDeviceTable& entry = table[++found];
        // Starts from a default entry, so fields not set below hold their defaults.
        entry = TDeviceTable{};
        entry.DevicePath = path;
        entry.DeviceNumber = n;
        entry.IdentifyData = data;
        entry.AssociatedPartitions = DiskVolumeLetters(log, n);
        CloseDevice(h);
    }
    table[++found] = EmptyFileEntry();
    count = found;
    return std::nullopt;
}

}  // namespace

std::string DisksFoundText(std::int64_t disks) { return "找到磁盘:        " + std::to_string(disks); }

ScanResult ScanSourceTable(EventLog& log, DriveCatalogue& catalogue) {
    ScanResult result;
    result.Fatal = ScanTable(log, catalogue.SourceTable, catalogue.SourceTableCount, {});
    // The count includes the image-file entry, which is not a disk. After a fatal failure the text
    // stays empty, as the count was not updated.
    if (!result.Fatal) result.StatusText = DisksFoundText(catalogue.SourceTableCount - 1);
    return result;
}

ScanResult ScanTargetTable(EventLog& log, DriveCatalogue& catalogue, std::int64_t sourceSelection) {
    // The selection indexes the source table, so that scan has to come first; an index outside 1
    // to 16 throws.
    const std::string sourcePath = catalogue.SourceTable[sourceSelection].DevicePath;
    ScanResult result;
    result.Fatal = ScanTable(log, catalogue.TargetTable, catalogue.TargetTableCount, sourcePath);
    if (!result.Fatal) result.StatusText = DisksFoundText(catalogue.TargetTableCount - 1);
    return result;
}

}  // namespace platix
