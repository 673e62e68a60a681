// Passes a job's events on and keeps the lines of the target steps that failed,
// so the job's caller learns that a step the user asked for was not done.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "copy/copy_events.h"

namespace platix {

class StepsNotDoneNoted final : public CopyObserver {
public:
    StepsNotDoneNoted(CopyObserver& next, std::vector<std::string>& lines) : next_(next), lines_(lines) {}
    void Notify(const CopyEvent& event) override {
        if (const auto* step = std::get_if<copy_event::TargetAdapted>(&event); step && step->Failed)
            lines_.push_back(step->Line);
        next_.Notify(event);
    }

private:
    CopyObserver& next_;
    std::vector<std::string>& lines_;
};

}  // namespace platix
