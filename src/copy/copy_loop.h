// The copy loop: drives a block source into a block sink, growing the block size
// while blocks go fast, and ends with exactly one outcome line in the log.
#pragma once

#include "copy/block_sink.h"
#include "copy/block_source.h"
#include "copy/copy_events.h"
#include "copy/copy_front_end.h"
#include "copy/copy_plan.h"
#include "copy/copy_session.h"
#include "copy/stop_request.h"
#include "copy/target_finish.h"

namespace platix {

// Moves `extent.TotalBytes` bytes from `source` into `sink` with the job's own work
// buffers. Clears `stop` when it starts (raises it when a close is pending) and
// again when it ends cancelled; keeps the average speed in session.LastSpeed. The
// sink is flushed before the outcome is reported. An exception (no memory for the
// buffers, a front end that throws) still ends the job with the terminated
// outcome; it is then passed on.
// With `readBack` (the target read from its device) a job that reached its end is
// verified: a second pass reads it and compares it per chunk with what was
// written. The target endpoint settles its temporary file when the job has ended.
// With a deferred rescue the passes after the copy pass run once it reached the
// end (or instead of it, when the rescue resumes a map).
// `finish`, when given, ends a job that wrote everything before its outcome is
// decided; its failure ends the job terminated.
CopyOutcome CopyBlocks(CopyObserver& events, CopyFrontEnd& front, CopySession& session, StopRequest& stop,
                       BlockSource& source, BlockSink& sink, const CopyExtent& extent,
                       BlockSource* readBack = nullptr, const RescueHook& rescue = {},
                       TargetFinish* finish = nullptr);
// The same between the session's open endpoints, with its options; the blocks stop
// where `finish` takes over.
CopyOutcome CopyBlocks(CopyObserver& events, CopyFrontEnd& front, CopySession& session, StopRequest& stop,
                       TargetFinish* finish = nullptr);

}  // namespace platix
