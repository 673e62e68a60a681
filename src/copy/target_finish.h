// What a target gets after its blocks, from whoever runs the job: the engine calls
// it once and knows nothing of what it does (a partition written beyond where the
// copy stopped, a partition table fitted to the disk, a step a later job adds).
#pragma once

#include <cstdint>

#include "copy/copy_events.h"

namespace platix {

class TargetFinish {
public:
    virtual ~TargetFinish() = default;

    // Where the blocks stop reaching the target, in bytes; 0: nowhere before the
    // target's end. What lies beyond is this step's to write.
    virtual std::int64_t CopyEnd() const { return 0; }
    // Called when every block is written, flushed and (when asked) verified, before
    // the job's outcome; not called for a job that failed or was stopped. True when
    // the target is finished; false after the step reported why: the job then ends
    // terminated.
    virtual bool Finish(CopyObserver& events) = 0;
};

}  // namespace platix
