// The state one run of the program keeps: switches, the drive catalogue, the copy
// job's handles and names and the event log. One object owns it all so tests can
// start from a fresh one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/event_log.h"
#include "catalogue/drive_table.h"
#include "device/device_io.h"

namespace platix {

inline constexpr const char* kProductName = "Platix";
inline constexpr const char* kProductVersion = "1.20";
// "Platix 1.20"
std::string ProductTitle();

// The event log's lines go to LogSink; DebugMode is the log's switch.
struct AppState : EventLog {
    void WriteLine(std::string_view line) override;
    std::string Timestamp() override;

    bool StopRequested = false;
    // A copy job runs (StartCopy has not returned yet).
    bool CopyRunning = false;
    // The main window was closed during a copy job: the job stops, closes the
    // handles when it ends, and the front end then finishes closing.
    bool CloseRequested = false;

    DriveCatalogue Catalogue;

    Handle SourceHandle = kInvalidHandle;
    Handle TargetHandle = kInvalidHandle;
    std::string SourceName;
    std::string TargetName;

    // Receives every complete event-log line (the front end's memo, stdout, a test).
    std::function<void(const std::string& line)> LogSink;
    // Shows a fatal error to the user. FatalError ends the process after it
    // returns; a test's handler may throw instead.
    std::function<void(const std::string& text, const std::string& caption)> FatalHandler;
};

}  // namespace platix
