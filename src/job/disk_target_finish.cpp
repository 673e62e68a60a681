/*
 * Runs the closing steps on a disk target in a fixed order, each able to stop the next, and leaves
 * the file systems to a separate later call.
 */
#include "job/disk_target_finish.h"

#include "job/shrunk_partition.h"
#include "job/target_file_systems.h"
#include "job/target_table.h"

namespace platix {

std::int64_t DiskTargetFinish::CopyEnd() const { return shrunk_ ? shrunk_->Start : 0; }

bool DiskTargetFinish::Finish(CopyObserver&) {
    if (session_.Target.Kind != EndpointKind::Disk) return true;
    // When this write fails, the table is left unfitted.
    if (shrunk_ && !WriteShrunkPartition(events_, session_, *shrunk_)) return false;
    return FitTargetTable(events_, session_, shrunk_);
}

void FinishTargetFileSystems(JobObserver& events, JobSession& session) { FitTargetFileSystems(events, session); }

}  // namespace platix
