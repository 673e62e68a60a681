// The copy job around the copy loop: opening source and target once per run, a
// job per press of Start (confirmation, volume locks, the copy, release), and
// closing the two endpoints when the main window closes.
#pragma once

#include <cstdint>
#include <string>

#include "base/event_log.h"
#include "copy/copy_events.h"
#include "copy/copy_front_end.h"
#include "copy/copy_loop.h"
#include "copy/copy_session.h"
#include "copy/stop_request.h"

namespace platix {

// The result of opening the source or the target: on failure the error box's text
// and caption. The front end shows it and ends the program.
struct CopyOpenResult {
    bool Opened = true;
    std::string Text;     // "打开源时出错: ..." or "打开目标时出错: ..."
    std::string Caption;  // "错误"
    std::uint32_t Code = 0;  // the system's code of the failed open
};

// Opens the session's source endpoint. Fails when the open fails or leaves a
// non-zero error code.
CopyOpenResult OpenCopySource(CopySession& session);
// Opens the session's target endpoint (a file target under its temporary name: its
// own name is untouched until a job ends done). Reports the warning for a disk,
// then the names of both. Fails when the open fails or leaves a non-zero error
// code (183: a read test's file existed already).
CopyOpenResult OpenCopyTarget(CopyObserver& events, CopySession& session);
// Both, source first; the target is not opened when the source fails.
CopyOpenResult OpenCopyHandles(CopyObserver& events, CopySession& session);

// One job: asks before a disk is overwritten, disables Start, locks the volumes of
// the source disk and then of the target disk, runs the copy, asks the system to
// read the target disk's partitions again, releases the locks and enables Start.
// The steps after the copy also run when locking or the copy fails or throws (the
// exception is then passed on). Does nothing while a job already runs. Locking
// writes its own lines to `log`.
enum class JobResult {
    Done,        // the copy ended with "任务完成."
    Cancelled,   // ... with "操作已取消, ..."
    Terminated,  // ... with "操作已终止, ..."
    NotStarted,  // no copy ran: declined, a lock failed, a job runs already, closing
};
JobResult StartCopy(EventLog& log, CopyObserver& events, CopySession& session, StopRequest& stop,
                    CopyFrontEnd& front);
// Enables Stop, reports the start of the copy (and that a read test writes
// nothing), runs the copy loop, disables Stop.
CopyOutcome RunCopy(CopyObserver& events, CopySession& session, StopRequest& stop, CopyFrontEnd& front);

// The main window is closing. With no job running the endpoints are closed at once
// and the result is true: the window may close. During a job the copy is stopped
// as by Stop (raising `stop`) and the result is false: StartCopy closes the
// endpoints when the job has ended and leaves CloseRequested set, and the front
// end then closes.
bool RequestClose(CopySession& session, StopRequest& stop);
// Closes the source, then the target (which removes a file no job finished).
void CloseCopyHandles(CopySession& session);

}  // namespace platix
