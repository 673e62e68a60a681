// The commands of platix-cli. Each returns the process exit code.
#pragma once

#include <iosfwd>

#include "frontends/cli/cli_options.h"
#include "device/device_io.h"

namespace platix::cli {

int RunList(const Options& options, std::ostream& out, std::ostream& err);
int RunInfo(const Options& options, std::ostream& out, std::ostream& err);
int RunCopy(const Options& options, std::ostream& out, std::ostream& err);
int RunCheck(const Options& options, std::ostream& out, std::ostream& err);
int RunMount(const Options& options, std::ostream& out, std::ostream& err);
int RunUmount(const Options& options, std::ostream& out, std::ostream& err);
int RunDeploy(const Options& options, std::ostream& out, std::ostream& err);
// copy with the source "-" read from `stream` (another program's output; taken
// over and closed) instead of standard input; kInvalidHandle: RunCopy.
int RunCopyFrom(const Options& options, Handle stream, std::ostream& out, std::ostream& err);

}  // namespace platix::cli
