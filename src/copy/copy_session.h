// What a run keeps for its copy jobs: the two open endpoints, the engine's options
// the user chose, whether a job runs or the window closes, and the last average
// speed. What the job does around the copy on a disk has its own options
// (JobOptions, job/job_session.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/block_codec.h"
#include "copy/copy_endpoint.h"
#include "copy/copy_plan.h"
#include "copy/copy_speed.h"
#include "copy/rescue_areas.h"
#include "copy/rescue_limits.h"

namespace platix {

struct CopySession {
    SourceEndpoint Source;
    TargetEndpoint Target;
    // How the blocks of a compressed target are compressed; the front end chooses.
    CompressionLevel Level = CompressionLevel::Fast;
    // Read the target back after a job and compare it with what was written.
    bool VerifyAfterWrite = false;
    // Threads that compress or restore blocks during a job; 0: one per processor.
    int CodecThreads = 0;
    // What the retries of a failing source may spend.
    RescueLimits Rescue;
    // The areas of an earlier job's map of the same source and target: the next job
    // reads only what is not finished there (a disk, a raw file or no target). Its
    // file target is written in place (TargetEndpoint::InPlace).
    std::optional<RescueAreas> ResumeAreas;
    // Copy every sector of a disk source, free space included; otherwise only what
    // its file systems use (the source's Usage, mapped before each job).
    bool AllSectors = false;
    // A disk target's free space (of a used-blocks job or image) is zeroed instead
    // of keeping what it held.
    bool ZeroFree = false;
    // A compressed source's damaged records are salvaged and the job goes on.
    bool IgnoreDamage = false;

    // A copy job runs (StartCopy has not returned yet).
    bool CopyRunning = false;
    // The main window was closed during a copy job: the job stops, closes the
    // endpoints when it ends, and the front end then finishes closing.
    bool CloseRequested = false;

    // The average speed of the last job that measured one. A job too short to
    // measure reports the one before it.
    CopySpeed LastSpeed;

    CopyOptions Options() const {
        return CopyOptions{Level,      VerifyAfterWrite, CodecThreads, Rescue, ResumeAreas ? &*ResumeAreas : nullptr,
                           AllSectors, ZeroFree,         IgnoreDamage};
    }
};

}  // namespace platix
