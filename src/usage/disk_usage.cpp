/*
 * Works out which byte ranges of a disk must be copied. MapDiskUsage checks the layout, counts
 * everything outside the partitions as used, and then lets MapPartition add each partition's used
 * ranges. Where no map of a file system can be had, the whole partition counts as used, so doubt
 * leads to copying more, not less.
 */
#include "usage/disk_usage.h"

#include <algorithm>

#include "device/error_text.h"
#include "usage/file_system_map.h"

namespace platix {

namespace {

using Mapper = void (*)(PartitionReader&, FileSystemMap&);

// The mapper of a file system by blkid's name; null for those copied whole.
Mapper MapperFor(const std::string& fileSystem) {
#ifdef PLATIX_HAVE_EXT2FS
    if (fileSystem == "ext2" || fileSystem == "ext3" || fileSystem == "ext4") return MapExtUsage;
#endif
#ifdef PLATIX_HAVE_NTFS3G
    if (fileSystem == "ntfs") return MapNtfsUsage;
#endif
    // Without the ext or NTFS library built in, those names fall through to null like an unknown
    // one.
    if (fileSystem == "vfat" || fileSystem == "msdos") return MapFatUsage;
    if (fileSystem == "swap") return MapSwapUsage;
    return nullptr;
}

// The map the system keeps of a mounted file system the program has no reader
// of (NTFS on Windows): false when there is none.
bool MapFromSystem(Handle disk, const PartitionUsage& p, FileSystemMap& map) {
    ByteRanges used;
    if (!ReadVolumeBitmap(disk, p.Start, p.Length, used)) return false;
    const ByteRanges inside = used.Clip(p.Start, p.Length);
    // The system's ranges are disk offsets while a map counts from the partition's start. For a
    // partition at 1,048,576, a range at 1,052,672 becomes 4096; MapPartition adds the start back.
    for (const ByteRange& r : inside.Ranges()) map.Used.Add(r.Start - p.Start, r.Length);
    return true;
}

void MapPartition(Handle disk, std::uint32_t sectorSize, bool mountedReadWrite, PartitionUsage& p, ByteRanges& used) {
    FileSystemMap map;
    if (mountedReadWrite) {
        map.CopyInFull("分区已挂载为可写, 所用空间随时在变");
    } else if (Mapper mapper = MapperFor(p.FileSystem); mapper != nullptr) {
        PartitionReader reader(disk, p.Start, p.Length, sectorSize);
        mapper(reader, map);
    } else if (p.FileSystem.empty() || !MapFromSystem(disk, p, map)) {
        map.CopyInFull(p.FileSystem.empty() ? "文件系统未知" : "不读取 " + p.FileSystem + " 的空闲空间");
    }
    p.CopiedInFull = map.InFull;
    p.Why = map.Why;
    if (map.InFull) {
        p.UsedBytes = p.Length;
        used.Add(p.Start, p.Length);
        return;
    }
    // Clipping keeps a map that runs past the partition's end from marking a neighbour's bytes or
    // inflating UsedBytes.
    const ByteRanges inside = map.Used.Clip(0, p.Length);
    p.UsedBytes = inside.TotalBytes();
    for (const ByteRange& r : inside.Ranges()) used.Add(p.Start + r.Start, r.Length);
}

}  // namespace

bool MapDiskUsage(Handle disk, std::int64_t length, std::uint32_t sectorSize, DiskUsage& usage, std::string& why) {
    usage = DiskUsage{};
    DiskLayout layout;
    if (!ReadDiskLayout(disk, sectorSize, layout)) {
        const std::uint32_t error = LastError();
        why = error == kErrorInvalidFunction ? "没有可读的分区表" : "分区表读取失败: " + ErrorText(error);
        return false;
    }
    ByteRanges partitions;
    for (const DiskPartition& entry : layout.Partitions) {
        // A partition that reaches past the disk's end or overlaps another is a
        // table in doubt: a file system's free space there may be another's data.
        if (entry.Start < 0 || entry.Start + entry.Length > length || partitions.Overlaps(entry.Start, entry.Length)) {
            why = "分区表有误: 分区 " + std::to_string(entry.Number) + " 与磁盘或其他分区重叠";
            usage = DiskUsage{};
            return false;
        }
        // Added only after the overlap test, so each partition is compared with those before it
        // and not with itself.
        partitions.Add(entry.Start, entry.Length);
        PartitionUsage p;
        p.Number = entry.Number;
        p.Start = entry.Start;
        p.Length = entry.Length;
        p.FileSystem = entry.FileSystem;
        p.Label = entry.Label;
        usage.Partitions.push_back(std::move(p));
    }
    // Partition tables and gaps belong to no partition and are copied. One partition from 1 to 5
    // MiB on a 10 MiB disk starts Used as 0 to 1 and 5 to 10 MiB. The loop can use one index for
    // both lists because the loop above adds one entry per partition.
    usage.Used = partitions.Complement(length);
    for (std::size_t i = 0; i < usage.Partitions.size(); ++i)
        MapPartition(disk, sectorSize, layout.Partitions[i].MountedReadWrite, usage.Partitions[i], usage.Used);
    return true;
}

std::string PartitionUsageLine(const PartitionUsage& p) {
    std::string line = "分区 " + std::to_string(p.Number) + ": " + (p.FileSystem.empty() ? "未知" : p.FileSystem) +
                       ", " + FormatSize(p.Length);
    if (!p.CopiedInFull) return line + ", 已用 " + FormatSize(p.UsedBytes);
    line += ", 全部复制";
    if (!p.Why.empty()) line += " (" + p.Why + ")";
    return line;
}

}  // namespace platix
