// How platix-cli reports a source, target or file it cannot use: the words the
// application chose, a hint where the command line has one, and the exit code of
// the kind of failure.
#pragma once

#include <string>

#include "shell/name_problems.h"

namespace platix::cli {

int ExitCodeOf(NameFailure kind);
std::string RefusalText(const NameProblem& problem);

}  // namespace platix::cli
