/*
 * Finds a partition's device node by reading the target's table now, matching the system's
 * partitions to it and then looking up the number, so a call may change the system's partitions
 * even when the caller ignores the node.
 */
#include "job/target_partition_nodes.h"

#include "copy/copy_endpoint.h"
#include "job/job_events.h"
#include "device/device_io.h"

namespace platix {

std::string TargetPartitionNode(JobObserver& events, const TargetEndpoint& target, int number,
                                job_event::NodeMissing& why) {
    why = {};
    DiskLayout layout;
    if (!ReadDiskLayout(target.Device, target.SectorSize ? target.SectorSize : 512, layout)) {
        why = {job_event::NodeMissingReason::TableUnreadable, LastError()};
        return {};
    }
    PartitionNodes nodes;
    MatchPartitionNodes(target.Path, layout.Partitions, nodes);
    for (const PartitionNode& dropped : nodes.Dropped)
        events.Notify(JobEvent{job_event::PartitionNodeDropped{dropped.Path, dropped.Start, dropped.Length}});
    std::string node = nodes.PathOf(number);
    // An error met while matching explains a missing node better, so NotInTable is given only when
    // there was none.
    if (node.empty())
        why = nodes.Error != kErrorSuccess ? job_event::NodeMissing{job_event::NodeMissingReason::SystemError, nodes.Error}
                                           : job_event::NodeMissing{job_event::NodeMissingReason::NotInTable};
    return node;
}

}  // namespace platix
