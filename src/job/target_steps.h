// The steps that fit a target disk after or around a copy (table, file systems, a
// shrunk partition) report each to the job's observer, and run the file systems'
// own tools.
#pragma once

#include <string>
#include <vector>

#include "copy/copy_events.h"
#include "job/job_events.h"

namespace platix {

// A step that words its line itself; `failed` marks a step that did not do its
// work. `events` is the job's observer (JobObserver), as every step is given it.
void SayTargetStep(CopyObserver& events, const std::string& line, bool failed = false);

// Runs a tool of the system (an argument list, no shell); true when it ended with an
// exit status up to `worstAccepted`. Otherwise the job's observer hears that the
// tool failed for `what`, with the last line it wrote. `output` gets all it wrote.
bool RunTargetTool(CopyObserver& events, const std::string& what, const std::vector<std::string>& arguments,
                   std::string& output, int worstAccepted = 0);
bool RunTargetTool(CopyObserver& events, const std::string& what, const std::vector<std::string>& arguments,
                   int worstAccepted = 0);

}  // namespace platix
