// What a job on real disks does around the copy, as the user chose it, and the
// session a job runs on: the engine's part (endpoints, its options, the run's
// state) with these options beside it.
#pragma once

#include <vector>

#include "copy/copy_endpoint.h"
#include "copy/copy_session.h"
#include "job/job_events.h"

namespace platix {

struct JobOptions {
    // Maps what a disk source's file systems use before each job; none: every
    // sector is copied.
    UsageProbe ProbeUsage;
    // After a job onto a disk: the last partition and its file system extended to
    // the disk's end, and new identities for the table and the file systems.
    bool GrowLast = false;
    bool NewIds = false;
    // What of those steps the last job could not do (the copy itself ended done);
    // empty when each was done.
    std::vector<JobEvent> StepsNotDone;
    // A disk target too small for the last partition takes it shrunk, when its
    // file system can shrink enough.
    bool ShrinkLast = false;
};

struct JobSession : CopySession, JobOptions {};

}  // namespace platix
