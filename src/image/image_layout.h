// The partition table of an image's disk, a raw image file or a compressed
// image, and the file system of each partition, as info shows them (its lines:
// image_texts.h).
#pragma once

#include <cstdint>
#include <string>

#include "base/byte_ranges.h"
#include "device/device_io.h"
#include "device/drive_entry.h"

namespace platix {

struct ImageLayout {
    bool Found = false;       // a partition table was read
    std::uint32_t Error = 0;  // when not: 1 there is none, otherwise why it could not be read
    DiskLayout Layout;
    // Parts of the disk that could not be read while looking (damaged or missing
    // records): what lies there is not known.
    ByteRanges Unreadable;
};

// Reads the image at `path` (probed into `entry`).
ImageLayout ReadImageLayout(const std::string& path, const TDeviceTable& entry);

}  // namespace platix
