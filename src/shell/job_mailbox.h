// What a copy job running on a worker thread has for the window: progress, the
// buttons' states, log lines and its end, queued in the order they happened. The
// worker posts; the window's thread takes everything at once and shows it. The
// mailbox is the only thing the two threads share while a job runs.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "copy/copy_front_end.h"
#include "job/copy_job.h"

namespace platix {

namespace job_note {
struct Progress {
    CopyProgress Value;
};
struct Bar {
    int Percent = 0;
};
struct Position {
    std::int64_t Done = 0;
    std::int64_t Total = 0;
};
struct Speed {
    CopySpeed Value;
};
struct StartEnabled {
    bool On = false;
};
struct StopEnabled {
    bool On = false;
};
// One complete event-log line.
struct Line {
    std::string Text;
};
// A volume of the source or target disk could not be locked: files are open there.
struct VolumeBusy {
    bool Target = false;
    std::string Volume;  // its mount point or drive letter
};
// The job has returned; the worker posts nothing after it.
struct Ended {
    JobResult Result = JobResult::NotStarted;
};
}  // namespace job_note

using JobNote = std::variant<job_note::Progress, job_note::Bar, job_note::Position, job_note::Speed,
                             job_note::StartEnabled, job_note::StopEnabled, job_note::Line, job_note::VolumeBusy,
                             job_note::Ended>;

class JobMailbox {
public:
    // `wake` runs on the posting thread whenever the mailbox stops being empty; it
    // only asks the window's thread to come and take (a queued call, a posted
    // message), never shows anything itself.
    explicit JobMailbox(std::function<void()> wake) : wake_(std::move(wake)) {}

    void Post(JobNote note);
    // Appends everything posted so far to `into`, in order, and empties the mailbox.
    void TakeAll(std::vector<JobNote>& into);

private:
    std::mutex mutex_;
    std::vector<JobNote> notes_;
    std::function<void()> wake_;
};

}  // namespace platix
