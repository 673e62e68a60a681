// After a job onto a disk: the file systems follow the table. The last partition
// grows to the disk's end with its file system's own tool, and the file systems
// get new identities, each step logged. A tool that is missing or fails leaves
// its partition as it was.
#pragma once

#include "job/job_events.h"

namespace platix {

struct JobSession;

// Runs the steps the session asks for (GrowLast, NewIds) on its disk target,
// whose job has ended done and whose volumes are released.
void FitTargetFileSystems(JobObserver& events, JobSession& session);

}  // namespace platix
