// The copy loop: drives a block source into a block sink, growing the block size
// while blocks go fast, and ends with exactly one outcome line in the log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/drive_table.h"
#include "copy/block_sink.h"
#include "copy/block_source.h"
#include "copy/copy_events.h"
#include "copy/copy_front_end.h"
#include "copy/copy_session.h"
#include "copy/raw_source.h"
#include "copy/rescue_passes.h"
#include "copy/stop_request.h"

namespace platix {

// What the loop needs to know of the source beyond its blocks.
struct CopyExtent {
    std::int64_t TotalBytes = 0;  // the source bytes the job moves
    std::int64_t SectorSize = 0;  // of the source, for the sector numbers shown
};

// A rescue of a failing source (rescue_passes.h): its run, and the source its later
// passes read through (a disk unbuffered).
struct RescueHook {
    RescueRun* Run = nullptr;
    RawSource* Source = nullptr;
};

// Moves `extent.TotalBytes` bytes from `source` into `sink` with the job's own work
// buffers. Clears `stop` when it starts (raises it when a close is pending) and
// again when it ends cancelled; keeps the average speed in session.LastSpeed. The sink is flushed before the outcome is reported. An
// exception (no memory for the buffers, a front end that throws) still ends the
// job with the terminated outcome; it is then passed on.
// With `readBack` (the target read from its device) a job that reached its end is
// verified: a second pass reads it and compares it per chunk with what was
// written. A file target under a temporary name (session.TargetTempPath) gets its
// own name when the job ends done, and is removed otherwise. With a deferred
// rescue the passes after the copy pass run once it reached the end (or instead of
// it, when the rescue resumes a map).
CopyOutcome CopyBlocks(CopyObserver& events, CopyFrontEnd& front, CopySession& session, StopRequest& stop,
                       BlockSource& source, BlockSink& sink, const CopyExtent& extent,
                       BlockSource* readBack = nullptr, const RescueHook& rescue = {});
// The same from the session's open handles onto the catalogue's selected entries,
// with the source and sink the session chose when it opened them.
CopyOutcome CopyBlocks(CopyObserver& events, CopyFrontEnd& front, CopySession& session, StopRequest& stop,
                       const DriveCatalogue& catalogue);

// True when the file-name part of `path`, lower-cased, is "null.img" or
// "null.imgc": such a target receives no blocks.
bool IsNullTargetName(std::string_view path);

}  // namespace platix
