/*
 * Both helpers hand the log one finished line per WriteLine call; only LogLine asks it for a
 * timestamp.
 */
#include "base/event_log.h"

namespace platix {

void LogLine(EventLog& log, std::string_view text) {
    std::string line = log.Timestamp();
    line += "   ";
    line += text;
    log.WriteLine(line);
}

void LogRawLine(EventLog& log, std::string_view text) { log.WriteLine(text); }

}  // namespace platix
