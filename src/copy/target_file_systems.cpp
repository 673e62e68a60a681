/*
 * Adapts a copied disk after its blocks are written: gives its file systems new identifiers and
 * grows the last partition into the space a larger target adds. FitTargetFileSystems has the
 * system read the new partition table, takes one layout from the disk and hands it to both steps.
 * FAT identifiers are patched directly in the sectors, while ext and NTFS are left to their own
 * command-line tools, which need the partition's device node. Failures are reported as steps and
 * nothing is returned to the caller.
 */
#include "copy/target_file_systems.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "copy/copy_session.h"
#include "copy/steps_not_done.h"
#include "copy/target_partition_nodes.h"
#include "copy/target_steps.h"
#include "device/error_text.h"
#include "usage/disk_table.h"

namespace platix {
namespace {

bool IsExt(const std::string& fs) { return fs == "ext2" || fs == "ext3" || fs == "ext4"; }

std::string PartitionName(const DiskPartition& p) {
    return "分区 " + std::to_string(p.Number) + " (" + (p.FileSystem.empty() ? "未知" : p.FileSystem) + ")";
}

// Asks the system to read the disk's partition table again.
void RereadPartitions(Handle disk) {
    std::uint32_t returned = 0;
    // The result is ignored: if the system did not take the table over, the node lookup that
    // follows reports it.
    ControlDevice(disk, kIoctlDiskUpdateProperties, nullptr, 0, nullptr, 0, returned);
}

// A FAT file system's volume ID lives in its boot sector (and the FAT32 copy of it).
bool NewFatVolumeId(Handle disk, const DiskPartition& p, std::uint32_t sectorSize, std::string& why) {
    std::vector<std::uint8_t> boot(sectorSize);
    std::random_device random;
    // One number serves both the boot sector and its copy, so the two keep agreeing.
    const std::uint32_t id = random();
    auto readAt = [&](std::int64_t at) {
        // Each transfer seeks first, because a read moves the position past the sector that is to
        // be written back.
        return SeekTo(disk, at) == at && ReadDevice(disk, boot.data(), sectorSize) == sectorSize;
    };
    auto writeAt = [&](std::int64_t at) {
        return SeekTo(disk, at) == at && WriteDevice(disk, boot.data(), sectorSize) == sectorSize;
    };
    if (!readAt(p.Start)) {
        why = ErrorText(LastError());
        return false;
    }
    // FAT32 leaves the 16-bit sectors-per-FAT field at offset 22 zero; FAT12 and FAT16 fill it.
    // The volume ID's place in the sector depends on this.
    const bool fat32 = boot[22] == 0 && boot[23] == 0;
    const std::size_t field = fat32 ? 67 : 39;
    // The copy's sector number is little-endian and counts from the partition's start: bytes 6 and
    // 0 with 512-byte sectors put it 3072 bytes after p.Start.
    const std::uint32_t backup = fat32 ? static_cast<std::uint32_t>(boot[50] | boot[51] << 8) : 0;
    // Lowest byte first: 0x1234ABCD is stored as CD AB 34 12.
    for (int i = 0; i < 4; ++i) boot[field + i] = static_cast<std::uint8_t>(id >> (8 * i));
    bool written = writeAt(p.Start);
    if (written && backup != 0 && backup != 0xFFFF) {
        const std::int64_t at = p.Start + static_cast<std::int64_t>(backup) * sectorSize;
        // The copy is read afresh into the same buffer, so just its ID changes and its other bytes
        // stay its own.
        if (readAt(at)) {
            for (int i = 0; i < 4; ++i) boot[field + i] = static_cast<std::uint8_t>(id >> (8 * i));
            written = writeAt(at);
        }
    }
    if (!written || !FlushDevice(disk)) why = ErrorText(LastError());
    return why.empty();
}

// Handles each partition on its own: one that fails or is not supported is reported and the loop
// goes on with the next.
void NewFileSystemIds(CopyObserver& events, const TargetEndpoint& target, const DiskLayout& layout) {
    for (const DiskPartition& p : layout.Partitions) {
        const std::string name = PartitionName(p);
        if (p.FileSystem == "vfat") {
            std::string why;
            if (NewFatVolumeId(target.Device, p, target.SectorSize, why))
                SayTargetStep(events, name + ": 新的卷序列号.");
            else
                SayTargetStep(events, name + ": 无法写入新的卷序列号: " + why, true);
            continue;
        }
        if (!IsExt(p.FileSystem) && p.FileSystem != "ntfs") {
            // Swap and partitions of unknown content are passed over without a message.
            if (!p.FileSystem.empty() && p.FileSystem != "swap")
                SayTargetStep(events, name + ": 不支持更换此文件系统的标识, 保持原样.", true);
            continue;
        }
        std::string why;
        const std::string node = TargetPartitionNode(events, target, p.Number, why);
        if (node.empty()) {
            SayTargetStep(events, name + ": 找不到分区的设备 (" + why + "), 标识保持原样.", true);
            continue;
        }
        // tune2fs changes the UUID of a freshly checked file system only.
        const bool changed = IsExt(p.FileSystem)
                                 ? RunTargetTool(events, name, {"e2fsck", "-f", "-y", node}, 1) &&
                                       RunTargetTool(events, name, {"tune2fs", "-U", "random", node})
                                 : RunTargetTool(events, name, {"ntfslabel", "--new-serial", node});
        if (changed) SayTargetStep(events, name + ": 新的 UUID.");
    }
}

// Extends the last partition to the disk's end and grows its file system; the
// table goes back as it was when the file system cannot follow.
void GrowLastPartition(CopyObserver& events, const TargetEndpoint& target, const DiskLayout& layout) {
    // This table, read before any change, is the base of both rewrites below: the one that grows
    // the partition and the one that puts it back.
    DiskTable table;
    std::string why;
    if (!ReadDiskTable(target.Device, target.SectorSize, target.Bytes, table, why) || table.Partitions.empty()) {
        SayTargetStep(events, "无法扩展最后一个分区: 目标上没有可读的分区表.", true);
        return;
    }
    // The last partition is the one that ends furthest out, not the one with the highest number:
    // if partition 2 ends at sector 9000 and partition 3 at 7000, partition 2 is grown.
    const auto last = std::max_element(table.Partitions.begin(), table.Partitions.end(),
                                       [](const TablePartition& a, const TablePartition& b) { return a.Last < b.Last; });
    const auto found = std::find_if(layout.Partitions.begin(), layout.Partitions.end(),
                                    [&](const DiskPartition& p) { return p.Number == last->Number; });
    // Without a match in the layout the file system stays empty, and the function leaves at the
    // unsupported case below before it writes anything.
    DiskPartition part;
    part.Number = last->Number;
    if (found != layout.Partitions.end()) part = *found;
    const std::string name = PartitionName(part);
    const bool ext = IsExt(part.FileSystem), ntfs = part.FileSystem == "ntfs";
    if (!ext && !ntfs) {
        SayTargetStep(events, name + ": 不支持扩展此文件系统 (支持 ext2/3/4 和 NTFS), 分区保持原样.", true);
        return;
    }
    const std::string node = TargetPartitionNode(events, target, part.Number, why);
    if (node.empty()) {
        SayTargetStep(events, name + ": 找不到分区的设备 (" + why + "), 分区保持原样.", true);
        return;
    }
    // The file system is checked before anything changes.
    SayTargetStep(events, name + ": 检查文件系统...");
    if (!(ext ? RunTargetTool(events, name, {"e2fsck", "-f", "-y", node}, 1)
              : RunTargetTool(events, name, {"ntfsresize", "--info", "--no-progress-bar", node}))) {
        SayTargetStep(events, name + ": 分区保持原样.");
        return;
    }
    TableRewrite done;
    if (!RewriteDiskTable(target.Device, table, target.Bytes, TableEdits{true, false}, done, why) ||
        !FlushDevice(target.Device)) {
        // An empty `why` means the rewrite gave no reason or the flush failed, so the system's
        // last error is shown instead.
        SayTargetStep(events, name + ": 无法扩展分区: " + (why.empty() ? ErrorText(LastError()) : why), true);
        return;
    }
    // No partition was grown, so the file system is left alone too.
    if (done.GrownNumber == 0) {
        SayTargetStep(events, name + ": 已经延伸到磁盘末尾.");
        return;
    }
    RereadPartitions(target.Device);
    SayTargetStep(events, name + ": 分区已扩展到磁盘末尾 (" + FormatSize(done.GrownFrom) + " -> " + FormatSize(done.GrownTo) +
                    "), 扩展文件系统...");
    // The node is looked up again because this also brings the system's partition to its new size;
    // the resize tool would otherwise still see the old end.
    const std::string grownNode = TargetPartitionNode(events, target, part.Number, why);
    if (grownNode.empty()) SayTargetStep(events, name + ": 找不到扩展后分区的设备 (" + why + ").", true);
    // A missing node counts as a failed resize and leads to the same restoring of the table.
    const bool grown = !grownNode.empty() &&
                       (ext ? RunTargetTool(events, name, {"resize2fs", grownNode})
                            : RunTargetTool(events, name, {"ntfsresize", "--force", "--no-progress-bar", grownNode}));
    if (grown) {
        SayTargetStep(events, name + ": 文件系统已扩展到整个分区.");
        // ntfsresize leaves the volume marked for a check by Windows; it checked the
        // volume itself before and after, so the mark is taken off again.
        if (ntfs && RunTargetTool(events, name, {"ntfsfix", "--clear-dirty", grownNode}))
            SayTargetStep(events, name + ": 已清除 ntfsresize 留下的待检查标记.");
        return;
    }
    // The table as it was: the partition keeps the size its file system has.
    why.clear();
    // Default edits write the table as it was read, without growing anything.
    if (RewriteDiskTable(target.Device, table, target.Bytes, TableEdits{}, done, why) && FlushDevice(target.Device)) {
        RereadPartitions(target.Device);
        // Called for its effect on the system's partition, which goes back to the old size; the
        // returned path is not needed.
        TargetPartitionNode(events, target, part.Number, why);
        SayTargetStep(events, name + ": 文件系统未能扩展, 分区保持原样.", true);
    } else {
        SayTargetStep(events, name + ": 文件系统未能扩展, 分区表也无法恢复: " + why, true);
    }
}

}  // namespace

void FitTargetFileSystems(CopyObserver& observer, CopySession& session) {
    TargetEndpoint& target = session.Target;
    // Cleared before the early return, so steps noted by an earlier job do not show up for this
    // one.
    session.StepsNotDone.clear();
    if (target.Kind != EndpointKind::Disk || (!session.GrowLast && !session.NewIds)) return;
    StepsNotDoneNoted events(observer, session.StepsNotDone);
    RereadPartitions(target.Device);
    DiskLayout layout;
    // An unreadable table becomes an empty layout: no identifiers are changed, and growing finds
    // no file system it supports.
    if (!ReadDiskLayout(target.Device, target.SectorSize, layout)) layout = DiskLayout{};
    if (session.NewIds) NewFileSystemIds(events, target, layout);
    if (session.GrowLast) {
        // Only a target larger than the source has room behind the copied partitions.
        if (target.Bytes > session.Source.Bytes)
            GrowLastPartition(events, target, layout);
        else
            SayTargetStep(events, "目标不比源大: 最后一个分区保持原样.");
    }
}

}  // namespace platix
