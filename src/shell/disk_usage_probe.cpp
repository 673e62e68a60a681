#include "shell/disk_usage_probe.h"

#include "usage/disk_usage.h"

namespace platix {

bool ProbeDiskUsage(Handle disk, std::int64_t length, std::uint32_t sectorSize, SourceUsage& usage,
                    std::string& why) {
    DiskUsage found;
    if (!MapDiskUsage(disk, length, sectorSize, found, why)) return false;
    usage.Used = std::move(found.Used);
    usage.Lines.clear();
    for (const PartitionUsage& p : found.Partitions) usage.Lines.push_back(PartitionUsageLine(p));
    return true;
}

}  // namespace platix
