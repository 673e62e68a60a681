// The copy loop: moves the whole source onto the target block by block, growing the
// block size while blocks go fast, and ends with exactly one outcome line in the log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "copy/copy_front_end.h"
#include "device/device_io.h"
#include "shell/app_state.h"

namespace platix {

enum class CopyOutcome { Done, Cancelled, Terminated };

// Copies entry `sourceSelection` of the source table, open as `source`, onto entry
// `targetSelection` of the target table, open as `target`. Clears StopRequested
// when it starts (keeps it set when a close is pending) and again when it ends
// cancelled. The target is flushed before the outcome is reported. An exception
// (no memory for the buffers, a front end that throws) still ends the job with the
// terminated outcome line; it is then passed on.
CopyOutcome CopyBlocks(AppState& app, CopyFrontEnd& front, Handle source, Handle target,
                       std::int64_t sourceSelection, std::int64_t targetSelection);
// The same with the job state kept in `app`.
CopyOutcome CopyBlocks(AppState& app, CopyFrontEnd& front);

// True when the file-name part of `path`, lower-cased, is "null.img" or
// "null.imgc": such a target receives no blocks.
bool IsNullTargetName(std::string_view path);
// A speed in MB/s with one decimal (halves away from zero) and the given decimal
// separator, followed by " MB/s".
std::string FormatSpeed(double megabytesPerSecond, std::string_view decimalSeparator);

}  // namespace platix
