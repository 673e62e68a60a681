#include "copy/deferred_events.h"

namespace platix {
namespace {

// The events a block's read reports; they carry no text, so keeping them
// allocates nothing once the vector has its room.
bool BelongsToBlock(const CopyEvent& event) {
    using namespace copy_event;
    return std::holds_alternative<BlockSizeChanged>(event) || std::holds_alternative<SourceSeekFailed>(event) ||
           std::holds_alternative<ReadFailed>(event) || std::holds_alternative<SourceGone>(event) ||
           std::holds_alternative<SectorsZeroed>(event) || std::holds_alternative<ImageSeekFailed>(event) ||
           std::holds_alternative<ImageEnded>(event) || std::holds_alternative<ImageDamaged>(event) ||
           std::holds_alternative<TargetFailed>(event);
}

}  // namespace

DeferredEvents::DeferredEvents(CopyObserver& direct) : direct_(direct) {
    kept_.reserve(8);  // a block reports a few events at most; more only grow this once
}

void DeferredEvents::Notify(const CopyEvent& event) {
    if (BelongsToBlock(event))
        kept_.push_back(event);
    else
        direct_.Notify(event);
}

void DeferredEvents::Replay(CopyObserver& observer) const {
    for (const CopyEvent& event : kept_) observer.Notify(event);
}

}  // namespace platix
