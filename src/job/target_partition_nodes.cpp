#include "job/target_partition_nodes.h"

#include "copy/copy_endpoint.h"
#include "job/job_events.h"
#include "job/target_fs_texts.h"
#include "device/device_io.h"
#include "device/error_text.h"

namespace platix {

std::string TargetPartitionNode(CopyObserver& events, const TargetEndpoint& target, int number, std::string& why) {
    why.clear();
    DiskLayout layout;
    if (!ReadDiskLayout(target.Device, target.SectorSize ? target.SectorSize : 512, layout)) {
        why = target_fs_texts::NodeTableUnreadable(LastError());
        return {};
    }
    PartitionNodes nodes;
    MatchPartitionNodes(target.Path, layout.Partitions, nodes);
    if (auto* job = dynamic_cast<JobObserver*>(&events))
        for (const PartitionNode& dropped : nodes.Dropped)
            job->Notify(JobEvent{job_event::PartitionNodeDropped{dropped.Path, dropped.Start, dropped.Length}});
    std::string node = nodes.PathOf(number);
    if (node.empty()) why = nodes.Error != kErrorSuccess ? ErrorText(nodes.Error) : target_fs_texts::NodeNotInTable();
    return node;
}

}  // namespace platix
