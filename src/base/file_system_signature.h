// The file system a partition's first bytes announce, named as the Linux side
// names it. Pure functions: the Windows layout answers and the shrink step both
// name file systems this way, whatever system they run on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platix {

// From a boot sector: "ntfs", "vfat", "exfat"; "" when it names none of them.
std::string FileSystemOfBootSector(const std::uint8_t* sector, std::size_t size);

// From a partition's first 2 KiB or more: "ext2", "ext3", "ext4" (the superblock at
// 1 KiB), else what the boot sector names; "" when nothing is known.
std::string FileSystemOfFirstBytes(const std::uint8_t* head, std::size_t size);

}  // namespace platix
