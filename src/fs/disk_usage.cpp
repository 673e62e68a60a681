#include "fs/disk_usage.h"

#include <algorithm>

#include "fs/file_systems.h"

namespace platix {

namespace {

// The map of a file system by its own reader; false when this build has none.
bool MapByReader(Handle disk, std::uint32_t sectorSize, const PartitionUsage& p, FileSystemMap& map) {
    const FileSystem* fs = FileSystemNamed(p.FileSystem);
    if (fs == nullptr) return false;
    PartitionReader reader(disk, p.Start, p.Length, sectorSize);
    return fs->MapUsed(reader, map);
}

// The map the system keeps of a mounted file system the program has no reader
// of (NTFS on Windows): false when there is none.
bool MapFromSystem(Handle disk, const PartitionUsage& p, FileSystemMap& map) {
    ByteRanges used;
    if (!ReadVolumeBitmap(disk, p.Start, p.Length, used)) return false;
    const ByteRanges inside = used.Clip(p.Start, p.Length);
    for (const ByteRange& r : inside.Ranges()) map.Used.Add(r.Start - p.Start, r.Length);
    return true;
}

void MapPartition(Handle disk, std::uint32_t sectorSize, bool mountedReadWrite, PartitionUsage& p, ByteRanges& used) {
    FileSystemMap map;
    if (mountedReadWrite) {
        map.CopyInFull(WholeReason::MountedWritable);
    } else if (!MapByReader(disk, sectorSize, p, map)) {
        if (p.FileSystem.empty())
            map.CopyInFull(WholeReason::UnknownFileSystem);
        else if (!MapFromSystem(disk, p, map))
            map.CopyInFull(WholeWhy{WholeReason::FreeSpaceNotRead, 0, 0, p.FileSystem});
    }
    p.CopiedInFull = map.InFull;
    p.Why = map.Why;
    if (map.InFull) {
        p.UsedBytes = p.Length;
        used.Add(p.Start, p.Length);
        return;
    }
    const ByteRanges inside = map.Used.Clip(0, p.Length);
    p.UsedBytes = inside.TotalBytes();
    for (const ByteRange& r : inside.Ranges()) used.Add(p.Start + r.Start, r.Length);
}

}  // namespace

bool MapDiskUsage(Handle disk, std::int64_t length, std::uint32_t sectorSize, DiskUsage& usage,
                  UsageUnknownWhy& why) {
    usage = DiskUsage{};
    DiskLayout layout;
    if (!ReadDiskLayout(disk, sectorSize, layout)) {
        const std::uint32_t error = LastError();
        why = error == kErrorInvalidFunction ? UsageUnknownWhy{UsageUnknownReason::NoTable}
                                             : UsageUnknownWhy{UsageUnknownReason::TableUnreadable, error};
        return false;
    }
    ByteRanges partitions;
    for (const DiskPartition& entry : layout.Partitions) {
        // A partition that reaches past the disk's end or overlaps another is a
        // table in doubt: a file system's free space there may be another's data.
        if (entry.Start < 0 || entry.Start + entry.Length > length || partitions.Overlaps(entry.Start, entry.Length)) {
            why = UsageUnknownWhy{UsageUnknownReason::TableOverlaps, 0, entry.Number};
            usage = DiskUsage{};
            return false;
        }
        partitions.Add(entry.Start, entry.Length);
        PartitionUsage p;
        p.Number = entry.Number;
        p.Start = entry.Start;
        p.Length = entry.Length;
        p.FileSystem = entry.FileSystem;
        p.Label = entry.Label;
        usage.Partitions.push_back(std::move(p));
    }
    usage.Used = partitions.Complement(length);
    for (std::size_t i = 0; i < usage.Partitions.size(); ++i)
        MapPartition(disk, sectorSize, layout.Partitions[i].MountedReadWrite, usage.Partitions[i], usage.Used);
    return true;
}

}  // namespace platix
