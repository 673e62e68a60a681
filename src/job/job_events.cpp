#include "job/job_events.h"

namespace platix {
namespace {

struct Outcome {
    StepOutcome operator()(const job_event::TableOfOtherSectors&) const { return StepOutcome::NotDone; }
    StepOutcome operator()(const job_event::TableUnreadable&) const { return StepOutcome::NotDone; }
    StepOutcome operator()(const job_event::TableNotFitted&) const { return StepOutcome::NotDone; }
    StepOutcome operator()(const job_event::ToolNotRun&) const { return StepOutcome::NotDone; }
    StepOutcome operator()(const job_event::ToolFailed&) const { return StepOutcome::NotDone; }
    StepOutcome operator()(const job_event::StepReported& e) const { return e.Outcome; }
    // Every other event reports a step done, or what a job will do.
    template <typename Event>
    StepOutcome operator()(const Event&) const {
        return StepOutcome::Done;
    }
};

}  // namespace

StepOutcome OutcomeOf(const JobEvent& event) { return std::visit(Outcome{}, event); }

}  // namespace platix
