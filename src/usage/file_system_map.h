// The used-block map of one file system, read through a PartitionReader. Every
// mapper either fills Used (offsets within the partition, everything outside the
// file system's own area included) or sets InFull with the reason.
#pragma once

#include <string>

#include "base/byte_ranges.h"
#include "usage/partition_reader.h"

namespace platix {

struct FileSystemMap {
    bool InFull = false;
    std::string Why;
    ByteRanges Used;

    void CopyInFull(std::string why) {
        InFull = true;
        Why = std::move(why);
        Used = ByteRanges{};
    }
};

void MapExtUsage(PartitionReader& reader, FileSystemMap& map);
void MapNtfsUsage(PartitionReader& reader, FileSystemMap& map);
void MapFatUsage(PartitionReader& reader, FileSystemMap& map);
void MapSwapUsage(PartitionReader& reader, FileSystemMap& map);

}  // namespace platix
