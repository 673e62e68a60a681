// The defaults of sources and sinks: nothing to prepare, nothing to check at the
// end, nothing to flush.
#include "copy/block_sink.h"
#include "copy/block_source.h"

namespace platix {

bool BlockSource::Begin(CopyEvents&, CopyBuffers&) { return true; }
bool BlockSource::End(CopyEvents&) { return true; }

bool BlockSink::Begin(CopyEvents&, CopyBuffers&) { return true; }
bool BlockSink::Finish(CopyEvents&, std::int64_t) { return true; }
BlockSink::FlushResult BlockSink::Flush(CopyEvents&, std::int64_t, bool) { return FlushResult::NothingToFlush; }

}  // namespace platix
