// What the file systems of a disk use: the bytes a copy of the disk must read,
// so that free space (and the deleted files in it) can be left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/byte_ranges.h"
#include "device/device_io.h"
#include "fs/file_system_map.h"

namespace platix {

struct PartitionUsage {
    int Number = 0;                        // 1-based as the partition table numbers it
    std::int64_t Start = 0, Length = 0;    // bytes
    std::string FileSystem;                // "ext4", "ext3", "ext2", "ntfs", "vfat", "swap", or blkid's name, or "" when unknown
    std::string Label;
    std::int64_t UsedBytes = 0;            // == Length when copied in full
    bool CopiedInFull = false;
    WholeWhy Why;                          // why it is copied in full; None when there is nothing to say
};

struct DiskUsage {
    std::vector<PartitionUsage> Partitions;
    // Every byte that must be copied: the used blocks of each partition, whole
    // partitions copied in full, and everything outside partitions (MBR and the
    // gap after it, GPT headers and entries at both ends, unpartitioned space).
    ByteRanges Used;
};

// Why nothing could be known of a disk's use.
enum class UsageUnknownReason : std::uint8_t {
    None,
    NoTable,           // no partition table the system can read
    TableUnreadable,   // Code: the system's error code
    TableOverlaps,     // Partition: it reaches past the disk or into another partition
};
struct UsageUnknownWhy {
    UsageUnknownWhy() = default;
    UsageUnknownWhy(UsageUnknownReason reason, std::uint32_t code = 0, int partition = 0)
        : Reason(reason), Code(code), Partition(partition) {}

    UsageUnknownReason Reason = UsageUnknownReason::None;
    std::uint32_t Code = 0;
    int Partition = 0;

    bool operator==(const UsageUnknownWhy&) const = default;
};

// Reads the partition table and each file system of the disk behind `disk`
// (read-only; the handle's position is left anywhere, so seek before the next
// read). False when nothing can be known (no partition table, unreadable): the
// caller then copies every sector; `why` says why.
bool MapDiskUsage(Handle disk, std::int64_t length, std::uint32_t sectorSize, DiskUsage& usage, UsageUnknownWhy& why);

}  // namespace platix
