// The events a source reports while it reads a block ahead of its turn, kept so
// that they reach the observer when the block's turn comes, in the order they came;
// a block that never gets its turn (the job ended before) never shows them.
#pragma once

#include <vector>

#include "copy/copy_events.h"

namespace platix {

class DeferredEvents final : public CopyObserver {
public:
    // Events that do not belong to a block go to `direct` at once.
    explicit DeferredEvents(CopyObserver& direct);

    // Forgets what was kept (the memory stays for the next block).
    void Clear() { kept_.clear(); }
    // Passes what was kept on to `observer`, in order.
    void Replay(CopyObserver& observer) const;

    void Notify(const CopyEvent& event) override;

private:
    CopyObserver& direct_;
    std::vector<CopyEvent> kept_;
};

}  // namespace platix
