// The partition table of an image's disk, a raw image file or a compressed
// image, and the file system of each partition, as info shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_ranges.h"
#include "catalogue/drive_table.h"
#include "device/device_io.h"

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

// "分区表:   GPT", then "分区 2:   ext4, 起始 1,048,576, 大小 ... 字节 (...), 标签 ...".
std::vector<std::string> ImageLayoutLines(const ImageLayout& layout);
// One line per unreadable range, for the error stream; none when all was read.
std::vector<std::string> ImageLayoutProblems(const ImageLayout& layout);

}  // namespace platix
