/*
 * Builds the texts that show a drive entry, as a one-line title or as a row of six list columns.
 * Both take a disk's size from EntryCapacityBytes, whereas a file row shows the length of the
 * file. Titles and rows read the entry without changing it.
 */
#include "catalogue/entry_display.h"

#include <limits>

#include "device/error_text.h"
#include "base/text_trim.h"

namespace platix {

std::string BusTypeName(std::int64_t busType) {
    // Only the low 32 bits take part.
    switch (static_cast<std::uint32_t>(busType)) {
        case 1: return "SCSI";
        case 2: return "ATAPI";
        case 3: return "ATA";
        case 4: return "IEEE 1394";
        case 5: return "SSA";
        case 6: return "FIBRE";
        case 7: return "USB";
        case 8: return "RAID";
        case 9: return "ISCSI";
        case 10: return "SAS";
        case 11: return "SATA";
        case 12: return "SD";
        case 13: return "MMC";
        case 14: return "虚拟";
        case 15: return "FB 虚拟";
        case 17: return "NVMe";
        case 200: return "镜像";
        case 201: return "闪存";
        default: return "未知";
    }
}

std::int64_t EntryCapacityBytes(const TIdentifyDeviceData& data) {
    // A device that reports no usable sector size counts 512 bytes per sector.
    const std::int64_t sectorSize = data.SectorSize > 0 ? data.SectorSize : 512;
    std::int64_t bytes = 0;
    // LBA serves as the sector count here. A product beyond 64 bits is held at the nearest limit
    // instead of wrapping; the sector size is positive, so the sign of LBA picks the limit. 2^62
    // sectors of 512 bytes give the maximum.
    if (__builtin_mul_overflow(data.LBA, sectorSize, &bytes))
        return data.LBA < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return bytes;
}

std::string FormatDriveTitle(const DriveTable& table, std::int64_t index) {
    // Indexes run from 1 to 16, and the table throws for any other.
    const TDeviceTable& entry = table[index];
    std::string title = "[" + std::to_string(entry.DeviceNumber) + "]  ";
    title += TrimControl(entry.IdentifyData.Model);
    title += "    ";
    title += TrimControl(entry.IdentifyData.FW);
    title += "    [";
    title += FormatSize(EntryCapacityBytes(entry.IdentifyData));
    title += "]";
    return title;
}

std::array<std::string, 6> DriveListRow(const TDeviceTable& entry) {
    const TIdentifyDeviceData& id = entry.IdentifyData;
    if (entry.IsFile) {
        // Without a chosen file the row carries a prompt in the model column, and the other
        // columns stay empty.
        if (entry.FilePath.empty()) return {"文件", "双击打开文件", "", "", "", ""};
        return {"文件", id.Model, id.FW, id.SN, FormatThousands(id.LBA), FormatSize(entry.FileSize)};
    }
    // Trimmed before the volume letters are added, so that padding in the model text does not push
    // them away from the name.
    std::string model = TrimControl(id.Model);
    if (!entry.AssociatedPartitions.empty()) model += " (" + entry.AssociatedPartitions + ")";
    // The order matches the file rows above: type, model, firmware, serial number, sectors, size.
    return {BusTypeName(id.BusType), model, id.FW, id.SN, FormatThousands(id.LBA),
            FormatSize(EntryCapacityBytes(id))};
}

}  // namespace platix
