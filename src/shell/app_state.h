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
#include "base/product.h"
#include "catalogue/drive_table.h"
#include "job/job_session.h"
#include "copy/stop_request.h"
#include "device/device_io.h"

namespace platix {

// The event log's lines go to LogSink; DebugMode is the log's switch. The copy
// job's state for the run (handles, names, options) is its JobSession part.
struct AppState : EventLog, JobSession {
    // A disk source is mapped by its file systems before each job (ProbeUsage).
    AppState();
    void WriteLine(std::string_view line) override;
    std::string Timestamp() override;

    DriveCatalogue Catalogue;
    // Raised by Stop (and by closing the window during a copy); the copy job polls it.
    StopRequest Stop;

    // Receives every complete event-log line (the front end's memo, stdout, a test).
    std::function<void(const std::string& line)> LogSink;
    // Shows a fatal error to the user (FatalError); the program ends after it,
    // from its main. A test's handler may throw instead.
    std::function<void(const std::string& text, const std::string& caption)> FatalHandler;
};

}  // namespace platix
