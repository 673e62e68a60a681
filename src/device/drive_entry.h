// One device a job can read or write: a disk, or an image file with what its
// header or size tells. The drive tables hold these entries (catalogue/drive_table.h);
// the image library fills them from an image file, so the record lives here, below both.
#pragma once

#include <cstdint>
#include <string>

#include "device/identify_data.h"

namespace platix {

struct TDeviceTable {
    std::string DevicePath;
    std::uint32_t DeviceNumber = 0;
    TIdentifyDeviceData IdentifyData;
    bool IsFile = false;
    std::string FilePath;
    std::int64_t FileSize = 0;
    bool IsCompressed = false;
    std::string FileVersion;
    std::string AssociatedPartitions;
};

}  // namespace platix
