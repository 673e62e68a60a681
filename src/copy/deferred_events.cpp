#include "copy/deferred_events.h"

namespace platix {

DeferredEvents::DeferredEvents(CopyEvents& direct) : direct_(direct) {
    kept_.reserve(8);  // a block reports a few events at most; more only grow this once
}

void DeferredEvents::BlockSizeChanged(std::int64_t blockSize) { kept_.push_back({Kind::BlockSizeChanged, blockSize}); }
void DeferredEvents::SourceSeekFailed(std::int64_t position, std::uint32_t code) {
    kept_.push_back({Kind::SourceSeekFailed, position, 0, 0, code});
}
void DeferredEvents::ReadFailed(std::int64_t position, std::int64_t lba, std::uint32_t code) {
    kept_.push_back({Kind::ReadFailed, position, lba, 0, code});
}
void DeferredEvents::SourceGone() { kept_.push_back({Kind::SourceGone}); }
void DeferredEvents::SectorsZeroed(std::int64_t position, std::int64_t bytes, std::int64_t sectors) {
    kept_.push_back({Kind::SectorsZeroed, position, bytes, sectors});
}
void DeferredEvents::ImageSeekFailed(std::uint32_t code) { kept_.push_back({Kind::ImageSeekFailed, 0, 0, 0, code}); }
void DeferredEvents::ImageEnded() { kept_.push_back({Kind::ImageEnded}); }
void DeferredEvents::ImageDamaged(ImageDamage damage) {
    kept_.push_back({Kind::ImageDamaged, 0, 0, 0, 0, static_cast<int>(damage)});
}
void DeferredEvents::TargetFailed(TargetStep step, std::int64_t position, std::uint32_t code, bool targetIsFile) {
    kept_.push_back({Kind::TargetFailed, position, 0, 0, code, static_cast<int>(step), targetIsFile});
}

void DeferredEvents::Replay(CopyEvents& events) const {
    for (const Kept& e : kept_) {
        switch (e.kind) {
            case Kind::BlockSizeChanged: events.BlockSizeChanged(e.a); break;
            case Kind::SourceSeekFailed: events.SourceSeekFailed(e.a, e.code); break;
            case Kind::ReadFailed: events.ReadFailed(e.a, e.b, e.code); break;
            case Kind::SourceGone: events.SourceGone(); break;
            case Kind::SectorsZeroed: events.SectorsZeroed(e.a, e.b, e.c); break;
            case Kind::ImageSeekFailed: events.ImageSeekFailed(e.code); break;
            case Kind::ImageEnded: events.ImageEnded(); break;
            case Kind::ImageDamaged: events.ImageDamaged(static_cast<ImageDamage>(e.detail)); break;
            case Kind::TargetFailed:
                events.TargetFailed(static_cast<TargetStep>(e.detail), e.a, e.code, e.flag);
                break;
        }
    }
}

}  // namespace platix
