// The device nodes of a disk target's partitions as the table on the target says
// now. The system's partitions are made to match that table first (a loop device
// may still hold an earlier disk's), so a step never checks, grows or renames the
// wrong bytes.
#pragma once

#include <string>

#include "job/job_events.h"

namespace platix {

struct TargetEndpoint;

// The node of partition `number` of the disk target, after the system's partitions
// were made to match the table read from the target now; each partition that had to
// be dropped is reported. "" with `why` when the table cannot be read or the system
// has no node for the partition.
std::string TargetPartitionNode(JobObserver& events, const TargetEndpoint& target, int number,
                                job_event::NodeMissing& why);

}  // namespace platix
