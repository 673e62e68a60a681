// The defaults of sources and sinks: nothing to prepare, nothing to check at the
// end, nothing to flush, and blocks that need no codec on their way.
#include "copy/block_sink.h"
#include "copy/block_source.h"

namespace platix {

bool BlockSource::Begin(CopyObserver&, CopyBuffers&) { return true; }
bool BlockSource::End(CopyObserver&) { return true; }
bool BlockSource::ReadStored(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, BlockSlot& slot,
                             std::int64_t& length) {
    return ReadBlock(events, breaks, position, slot.Data, length);
}

bool BlockSink::Begin(CopyObserver&, CopyBuffers&) { return true; }
bool BlockSink::Finish(CopyObserver&, std::int64_t) { return true; }
bool BlockSink::WritePacked(CopyObserver& events, std::int64_t position, const BlockSlot& slot, std::int64_t length) {
    return WriteBlock(events, position, slot.Data, length);
}
BlockSink::FlushResult BlockSink::Flush(CopyObserver&, std::int64_t, bool) { return FlushResult::NothingToFlush; }

}  // namespace platix
