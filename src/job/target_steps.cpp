#include "copy/target_steps.h"

#include "device/device_io.h"
#include "device/error_text.h"

namespace platix {
namespace {

// The last line a tool wrote, for the log of a failure.
std::string LastLine(const std::string& output) {
    std::string text = output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const std::size_t start = text.find_last_of('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace

void SayTargetStep(CopyObserver& events, const std::string& line, bool failed) {
    events.Notify(copy_event::TargetAdapted{line, failed});
}

bool RunTargetTool(CopyObserver& events, const std::string& what, const std::vector<std::string>& arguments,
                   std::string& output, int worstAccepted) {
    int status = -1;
    if (!RunProgram(arguments, output, status)) {
        SayTargetStep(events, what + ": 无法运行 " + arguments[0] + ": " + ErrorText(LastError()), true);
        return false;
    }
    if (status < 0 || status > worstAccepted) {
        SayTargetStep(events,
                      what + ": " + arguments[0] + " 失败 (退出码 " + std::to_string(status) + "): " + LastLine(output),
                      true);
        return false;
    }
    return true;
}

bool RunTargetTool(CopyObserver& events, const std::string& what, const std::vector<std::string>& arguments,
                   int worstAccepted) {
    std::string output;
    return RunTargetTool(events, what, arguments, output, worstAccepted);
}

}  // namespace platix
