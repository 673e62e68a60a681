// How platix-cli reports a source, target or file it cannot use: the words the
// application chose, a hint where the command line has one, and the exit code of
// the kind of failure.
#pragma once

#include <ostream>
#include <string>

#include "catalogue/drive_table.h"
#include "shell/name_problems.h"

namespace platix::cli {

int ExitCodeOf(NameFailure kind);
std::string RefusalText(const NameProblem& problem);

// An image named on the command line: true with `entry` describing it; otherwise
// why it is none goes to `err`, and `code` is the exit code for it.
bool ProbeImageOperand(const std::string& path, TDeviceTable& entry, std::ostream& err, int& code);

}  // namespace platix::cli
