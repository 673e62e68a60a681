// The job's last steps on a disk target: what the engine calls once every block is
// written (a shrunk last partition written where the copy stopped, the partition
// table fitted to the disk), and what follows once the job's volumes are released
// (the file systems follow the table). A layout plan's steps belong here too.
#pragma once

#include <cstdint>

#include "copy/target_finish.h"
#include "job/job_events.h"
#include "job/job_session.h"

namespace platix {

struct ShrunkPartition;

class DiskTargetFinish final : public TargetFinish {
public:
    // `shrunk`: the last partition a job prepared shrunk, or none; it outlives the job.
    DiskTargetFinish(JobObserver& events, const JobSession& session, const ShrunkPartition* shrunk)
        : events_(events), session_(session), shrunk_(shrunk) {}

    // The copy stops where a shrunk partition starts: the shrunk one goes there.
    std::int64_t CopyEnd() const override;
    // Nothing for a target that is no disk. The steps report to the job's own
    // observer, not to the engine's `events`.
    bool Finish(CopyObserver& events) override;

private:
    JobObserver& events_;
    const JobSession& session_;
    const ShrunkPartition* shrunk_;
};

// After a job onto a disk ended done and its volumes are released: the steps the
// session asks for on its file systems (GrowLast, NewIds), each reported.
void FinishTargetFileSystems(JobObserver& events, JobSession& session);

}  // namespace platix
