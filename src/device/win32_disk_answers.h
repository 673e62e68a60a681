// What the system's answers about disks and volumes on Windows say, read from
// their buffers (laid out in win32_layouts.h). Pure functions, built on every
// system, so that they are tested everywhere; the Windows backend only makes the
// calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/byte_ranges.h"
#include "device/device_io.h"

namespace platix::win32 {

// The partitions of a DRIVE_LAYOUT_INFORMATION_EX answer, by start, without file
// systems. Numbers as the table has them: an MBR's slots 1-4, its logical
// partitions from 5 in chain order (containers and empty slots left out). False
// when the disk has no table (RAW) or the buffer is not whole.
bool ReadDriveLayoutAnswer(const std::uint8_t* data, std::size_t size, DiskLayout& layout);

// The name Windows gives a mounted volume's file system ("NTFS", "FAT32"), as the
// Linux side names it ("ntfs", "vfat").
std::string FileSystemOfVolumeName(std::string_view name);

// The file system a partition's boot sector announces when no volume is mounted on
// it: "ntfs", "exfat", "vfat"; "" when it names none of them.
std::string FileSystemOfBootSector(const std::uint8_t* sector, std::size_t size);

// Adds the clusters in use of one VOLUME_BITMAP_BUFFER answer to `used`, as disk
// byte ranges: cluster k lies at volumeStart + k * clusterBytes. `nextLcn` becomes
// the first cluster the answer did not hold and `clusters` the volume's cluster
// count; the bitmap is whole once they are equal. False for a malformed answer.
bool AddVolumeBitmapAnswer(const std::uint8_t* data, std::size_t size, std::int64_t clusterBytes,
                           std::int64_t volumeStart, ByteRanges& used, std::int64_t& nextLcn,
                           std::int64_t& clusters);

}  // namespace platix::win32
