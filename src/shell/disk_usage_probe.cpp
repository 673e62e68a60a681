/*
 * Maps a disk's used space into a local result and moves it into `usage` only on success, so a
 * failure leaves `usage` unchanged.
 */
#include "shell/disk_usage_probe.h"

#include "fs/disk_usage.h"

namespace platix {

bool ProbeDiskUsage(Handle disk, std::int64_t length, std::uint32_t sectorSize, SourceUsage& usage,
                    UsageUnknownWhy& why) {
    DiskUsage found;
    if (!MapDiskUsage(disk, length, sectorSize, found, why)) return false;
    usage.Used = std::move(found.Used);
    usage.Partitions = std::move(found.Partitions);
    return true;
}

}  // namespace platix
