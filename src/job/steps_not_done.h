// Passes a job's events on and keeps those of the target steps that were not
// done, so the job's caller learns that a step the user asked for was not done.
#pragma once

#include <vector>

#include "job/job_events.h"

namespace platix {

class StepsNotDoneNoted final : public JobObserver {
public:
    StepsNotDoneNoted(JobObserver& next, std::vector<JobEvent>& notDone) : next_(next), notDone_(notDone) {}
    void Notify(const CopyEvent& event) override { next_.Notify(event); }
    void Notify(const JobEvent& event) override {
        if (OutcomeOf(event) == StepOutcome::NotDone) notDone_.push_back(event);
        next_.Notify(event);
    }

private:
    JobObserver& next_;
    std::vector<JobEvent>& notDone_;
};

}  // namespace platix
