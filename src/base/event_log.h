// Where the event log's lines go. The application (window, command line, test)
// implements it; every layer below writes through it and reads the debug switch
// from it, so no layer needs the application's state to report what happened.
#pragma once

#include <string>
#include <string_view>

namespace platix {

class EventLog {
public:
    virtual ~EventLog() = default;
    // Receives one complete line as it stands.
    virtual void WriteLine(std::string_view line) = 0;
    // The local time put before a line.
    virtual std::string Timestamp() = 0;

    // The "--debug" switch: adds progress lines to the log.
    bool DebugMode = false;
};

// Appends "timestamp + three blanks + text" to the log.
void LogLine(EventLog& log, std::string_view text);
// Appends a line as it stands, without a timestamp.
void LogRawLine(EventLog& log, std::string_view text);

}  // namespace platix
