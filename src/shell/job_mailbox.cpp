#include "shell/job_mailbox.h"

#include <iterator>

namespace platix {

void JobMailbox::Post(JobNote note) {
    bool wasEmpty = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wasEmpty = notes_.empty();
        notes_.push_back(std::move(note));
    }
    // A window that has not taken the last batch yet is already on its way.
    if (wasEmpty && wake_) wake_();
}

void JobMailbox::TakeAll(std::vector<JobNote>& into) {
    std::lock_guard<std::mutex> lock(mutex_);
    into.insert(into.end(), std::make_move_iterator(notes_.begin()), std::make_move_iterator(notes_.end()));
    notes_.clear();
}

}  // namespace platix
