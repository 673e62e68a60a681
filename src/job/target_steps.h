// The steps that fit a target disk after or around a copy (table, file systems, a
// shrunk partition) report each in the log, and run the file systems' own tools.
#pragma once

#include <string>
#include <vector>

#include "copy/copy_events.h"

namespace platix {

// One log line of such a step; `failed` marks a step that did not do its work.
void SayTargetStep(CopyObserver& events, const std::string& line, bool failed = false);

// Runs a tool of the system (an argument list, no shell); true when it ended with an
// exit status up to `worstAccepted`. Otherwise the log names `what`, the tool and
// the last line it wrote. `output` gets all it wrote.
bool RunTargetTool(CopyObserver& events, const std::string& what, const std::vector<std::string>& arguments,
                   std::string& output, int worstAccepted = 0);
bool RunTargetTool(CopyObserver& events, const std::string& what, const std::vector<std::string>& arguments,
                   int worstAccepted = 0);

}  // namespace platix
