// The copy job on real disks around the copy loop: opening source and target once
// per run (open_endpoints.h), a job per press of Start (confirmation, volume locks,
// the target's plan, the copy, the target's last steps, release), and closing the
// two endpoints when the main window closes.
#pragma once

#include "base/event_log.h"
#include "copy/copy_events.h"
#include "copy/copy_front_end.h"
#include "copy/copy_loop.h"
#include "copy/stop_request.h"
#include "job/job_events.h"
#include "job/job_session.h"
#include "job/open_endpoints.h"

namespace platix {

// One job: asks before a disk is overwritten, disables Start, locks the volumes of
// the source disk and then of the target disk, prepares a shrunk last partition
// when the session asks for one, runs the copy and the target's last steps, asks
// the system to read the target disk's partitions again, releases the locks, lets
// the file systems follow the table and enables Start. The steps after the copy
// also run when locking or the copy fails or throws (the exception is then passed
// on). Does nothing while a job already runs. Locking writes its own lines to
// `log`; the job's own events go to `events` as job events, the engine's to it as
// well.
enum class JobResult {
    Done,        // the copy ended done
    Cancelled,   // ... cancelled
    Terminated,  // ... terminated
    NotStarted,  // no copy ran: declined, a lock failed, a job runs already, closing
};
JobResult StartCopy(EventLog& log, JobObserver& events, JobSession& session, StopRequest& stop, CopyFrontEnd& front);
// The same with the job's events worded in `log` (JobLogTexts) and the engine's
// going to `events`.
JobResult StartCopy(EventLog& log, CopyObserver& events, JobSession& session, StopRequest& stop,
                    CopyFrontEnd& front);
// Enables Stop, maps a disk source's used space, reports the start of the copy
// (and that a read test writes nothing), runs the copy loop with `finish` as its
// last step, disables Stop.
CopyOutcome RunCopy(CopyObserver& events, JobSession& session, StopRequest& stop, CopyFrontEnd& front,
                    TargetFinish* finish = nullptr);

// The main window is closing. With no job running the endpoints are closed at once
// and the result is true: the window may close. During a job the copy is stopped
// as by Stop (raising `stop`) and the result is false: StartCopy closes the
// endpoints when the job has ended and leaves CloseRequested set, and the front
// end then closes.
bool RequestClose(CopySession& session, StopRequest& stop);

}  // namespace platix
