// A disk target smaller than the source whose last partition does not fit but
// whose data does: before the job, that partition is taken from the source into a
// sparse temporary file and its file system checked and shrunk there with its own
// tool; the job copies what lies before the partition, and then the shrunk
// partition goes onto the target and its table entry ends with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "job/job_events.h"

namespace platix {

class CopyFrontEnd;
class StopRequest;
struct JobSession;

// The shrunk partition waiting in its temporary file, which goes with the object.
struct ShrunkPartition {
    ShrunkPartition() = default;
    ShrunkPartition(const ShrunkPartition&) = delete;
    ShrunkPartition& operator=(const ShrunkPartition&) = delete;
    ~ShrunkPartition();

    int Number = 0;                // as the table numbers it
    std::string FileSystem;        // its file system's name
    std::int64_t Start = 0;        // bytes, on the source and the target alike
    std::int64_t Length = 0;       // bytes after shrinking: what the target takes
    std::int64_t LastSector = 0;   // where the partition's table entry ends now
    std::string Path;              // the temporary file; empty once removed
};

// Before a job of a session with ShrinkLast onto a disk smaller than its source.
// True when the job may go on: `shrunk` then holds the partition when one had to
// be shrunk. False after the log told why (the file system kind cannot shrink,
// its data needs more room than the target has, a tool failed, a stop): nothing
// has been written to the target.
bool PrepareShrunkPartition(JobObserver& events, CopyFrontEnd& front, StopRequest& stop, const JobSession& session,
                            std::optional<ShrunkPartition>& shrunk);

// After the copy, which stopped at the partition's start: writes the shrunk
// partition onto the target. False after a reported failure.
bool WriteShrunkPartition(JobObserver& events, const JobSession& session, const ShrunkPartition& shrunk);

}  // namespace platix
