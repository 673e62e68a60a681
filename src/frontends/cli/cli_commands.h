// The commands of platix-cli. Each returns the process exit code.
#pragma once

#include <iosfwd>

#include "frontends/cli/cli_options.h"

namespace platix::cli {

int RunList(const Options& options, std::ostream& out, std::ostream& err);
int RunInfo(const Options& options, std::ostream& out, std::ostream& err);
int RunCopy(const Options& options, std::ostream& out, std::ostream& err);
int RunCheck(const Options& options, std::ostream& out, std::ostream& err);
int RunMount(const Options& options, std::ostream& out, std::ostream& err);
int RunUmount(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace platix::cli
