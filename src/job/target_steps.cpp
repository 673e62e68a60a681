/*
 * Runs the file systems' tools and turns their failures into job events. TargetTools binds
 * observer, partition and file system name into a RunTool, so the code that calls a tool need not
 * know the job.
 */
#include "job/target_steps.h"

#include "device/device_io.h"

namespace platix {
namespace {

// The last line a tool wrote, for the log of a failure.
std::string LastLine(const std::string& output) {
    // Trailing line ends and spaces go first; otherwise "a\nb\n" would give an empty line and not
    // "b".
    std::string text = output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const std::size_t start = text.find_last_of('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace

void ReportStep(JobObserver& events, const job_event::FsStep& step) { events.Notify(JobEvent{step}); }

bool RunTargetTool(JobObserver& events, int partition, const std::string& fileSystem,
                   const std::vector<std::string>& arguments, std::string& output, int worstAccepted) {
    int status = -1;
    if (!RunProgram(arguments, output, status)) {
        events.Notify(job_event::ToolNotRun{partition, fileSystem, arguments[0], LastError()});
        return false;
    }
    // A negative status fails whatever the limit. With worstAccepted 1, statuses 0 and 1 pass and
    // 2 fails.
    if (status < 0 || status > worstAccepted) {
        events.Notify(job_event::ToolFailed{partition, fileSystem, arguments[0], status, LastLine(output)});
        return false;
    }
    return true;
}

RunTool TargetTools(JobObserver& events, int partition, const std::string& fileSystem) {
    // The observer is held by reference and must outlive the returned RunTool; the number and name
    // are copied.
    return [&events, partition, fileSystem](const std::vector<std::string>& arguments, std::string& output,
                                            int worstAccepted) {
        return RunTargetTool(events, partition, fileSystem, arguments, output, worstAccepted);
    };
}

}  // namespace platix
