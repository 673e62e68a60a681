// The steps that fit a target disk after or around a copy (table, file systems, a
// shrunk partition) report each to the job's observer, and run the file systems'
// own tools.
#pragma once

#include <string>
#include <vector>

#include "fs/file_system.h"
#include "job/job_events.h"

namespace platix {

// A step of a file system's, as its facts; how it ended follows from its kind.
void ReportStep(JobObserver& events, const job_event::FsStep& step);

// Runs a tool of the system (an argument list, no shell); true when it ended with an
// exit status up to `worstAccepted`. Otherwise the job's observer hears that the
// tool failed for its step on `partition` (its number, with `fileSystem` its file
// system's name), with the last line it wrote. `output` gets all it wrote.
bool RunTargetTool(JobObserver& events, int partition, const std::string& fileSystem,
                   const std::vector<std::string>& arguments, std::string& output, int worstAccepted = 0);

// A file system's tools run for partition `partition`: a tool that cannot run or
// fails says so to the job's observer.
RunTool TargetTools(JobObserver& events, int partition, const std::string& fileSystem);

}  // namespace platix
