/*
 * Turns a failure to use a named disk or file into a message, a rights hint where one applies, and
 * an exit code. ProbeImageOperand asks WhyNoImage for the reason only after the probe has failed.
 */
#include "frontends/cli/cli_refusal.h"

#include "frontends/cli/cli_options.h"
#include "frontends/cli/cli_texts.h"
#include "image/image_format.h"

namespace platix::cli {

int ExitCodeOf(NameFailure kind) {
    switch (kind) {
        case NameFailure::NeedsRights: return kExitNeedsRights;
        case NameFailure::Partition: return kExitPartition;
        case NameFailure::Missing: return kExitNotFound;
        // Shares the final return, which also gives a value outside the enum 74.
        case NameFailure::CannotOpen: break;
    }
    return kExitCannotOpen;
}

std::string RefusalText(const NameProblem& problem) {
    return problem.Kind == NameFailure::NeedsRights ? problem.Text + "\n" + Text(CliText::NeedsRightsHint) : problem.Text;
}

bool ProbeImageOperand(const std::string& path, TDeviceTable& entry, std::ostream& err, int& code) {
    if (ProbeImageFile(path, entry)) return true;
    const NameProblem problem = WhyNoImage(path);
    err << RefusalText(problem) << '\n';
    code = ExitCodeOf(problem.Kind);
    return false;
}

}  // namespace platix::cli
