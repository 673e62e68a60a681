/*
 * Finds the device node of a target's partition by first making the system's partitions match the
 * table on the disk, so a call can resize, add or delete nodes.
 */
#include "copy/target_partition_nodes.h"

#include "copy/copy_endpoint.h"
#include "device/device_io.h"
#include "device/error_text.h"

namespace platix {

std::string TargetPartitionNode(CopyObserver& events, const TargetEndpoint& target, int number, std::string& why) {
    why.clear();
    DiskLayout layout;
    if (!ReadDiskLayout(target.Device, target.SectorSize ? target.SectorSize : 512, layout)) {
        why = "无法读取目标的分区表: " + ErrorText(LastError());
        return {};
    }
    PartitionNodes nodes;
    // The result is not needed: `nodes` tells of both success and failure, and dropped partitions
    // are reported either way.
    MatchPartitionNodes(target.Path, layout.Partitions, nodes);
    for (const PartitionNode& dropped : nodes.Dropped)
        events.Notify(copy_event::PartitionNodeDropped{dropped.Path, dropped.Start, dropped.Length});
    std::string node = nodes.PathOf(number);
    if (node.empty()) why = nodes.Error != kErrorSuccess ? ErrorText(nodes.Error) : "目标的分区表中没有它";
    return node;
}

}  // namespace platix
