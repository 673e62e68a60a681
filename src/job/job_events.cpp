#include "job/job_events.h"

namespace platix {
namespace {

// The steps that did their work, or left alone what needed nothing; every other
// kind is a step not done.
StepOutcome OutcomeOfStep(job_event::FsStepKind kind) {
    using K = job_event::FsStepKind;
    switch (kind) {
    case K::NoShrinkNeeded:
    case K::TakingIntoTemporary:
    case K::Checking:
    case K::Shrinking:
    case K::Shrunk:
    case K::ShrunkWritten:
    case K::ReadBackSame:
    case K::NewSerial:
    case K::NewUuid:
    case K::PartitionKept:  // its check failed: the tool's failure is the step not done
    case K::AlreadyAtEnd:
    case K::PartitionGrown:
    case K::FileSystemGrown:
    case K::ResizeMarkCleared:
    case K::TargetNotLarger: return StepOutcome::Done;
    default: return StepOutcome::NotDone;
    }
}

struct Outcome {
    StepOutcome operator()(const job_event::TableOfOtherSectors&) const { return StepOutcome::NotDone; }
    StepOutcome operator()(const job_event::TableUnreadable&) const { return StepOutcome::NotDone; }
    StepOutcome operator()(const job_event::TableNotFitted&) const { return StepOutcome::NotDone; }
    StepOutcome operator()(const job_event::ToolNotRun&) const { return StepOutcome::NotDone; }
    StepOutcome operator()(const job_event::ToolFailed&) const { return StepOutcome::NotDone; }
    StepOutcome operator()(const job_event::FsStep& e) const { return OutcomeOfStep(e.Kind); }
    // Every other event reports a step done, or what a job will do.
    template <typename Event>
    StepOutcome operator()(const Event&) const {
        return StepOutcome::Done;
    }
};

}  // namespace

StepOutcome OutcomeOf(const JobEvent& event) { return std::visit(Outcome{}, event); }

}  // namespace platix
