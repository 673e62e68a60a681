// What identification tells about a device: the record every drive-table entry holds.
#pragma once

#include <cstdint>
#include <string>

namespace platix {

struct TIdentifyDeviceData {
    std::string Model;
    std::string FW;
    std::string SN;
    std::int64_t LBA = 0;
    std::int64_t SectorSize = 0;
    std::int64_t BusType = 0;
    std::int64_t MaximumSectorsTransfer = 0;
    bool RemovableMedia = false;
    std::uint8_t IsIDESlave = 0;
};

}  // namespace platix
