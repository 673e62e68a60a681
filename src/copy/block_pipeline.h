// The blocks of a job in flight: the job's thread reads blocks ahead while codec
// workers compress or restore them, and writes them in order when their turn comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "copy/block_sink.h"
#include "copy/block_source.h"
#include "image/codec_workers.h"
#include "image/copy_buffers.h"
#include "copy/deferred_events.h"
#include "device/large_buffer.h"

namespace platix {

// A block read ahead of its turn.
struct InFlight {
    explicit InFlight(CopyObserver& events) : events(events) {}
    BlockSlot slot;
    std::int64_t position = 0;     // source offset
    std::int64_t shownSize = 0;    // the block size the progress shows
    std::int64_t length = 0;       // the block's length as the source delivered it
    std::int64_t grownTo = 0;      // the block size grew to this before the block (0: it did not)
    bool read = false;             // false: the source ended the job at this block
    bool stopped = false;          // a Stop came while the block was read: it is given up
    DeferredEvents events;         // what the source reported while reading it
};

// The codec work of one block: restoring what the source stored, then building
// what the sink stores.
class BlockCodecStage final : public SlotWork {
public:
    BlockCodecStage(const BlockSource& source, const BlockSink& sink, std::vector<InFlight>& blocks)
        : source_(source), sink_(sink), blocks_(blocks), unpack_(source.HasUnpack()), pack_(sink.HasPack()) {}
    bool Needed() const { return unpack_ || pack_; }
    void Process(std::size_t slot) override;

private:
    const BlockSource& source_;
    const BlockSink& sink_;
    std::vector<InFlight>& blocks_;
    const bool unpack_;
    const bool pack_;
};

// The blocks in flight with their memory, and the workers that run their codec
// work. Without codec work there is one block, moved on the job's thread alone.
struct Pipeline {
    // `codecThreads`: 0 for one per processor.
    Pipeline(CopyObserver& events, int codecThreads, BlockSource& source, BlockSink& sink, CopyBuffers& buffers);

    // Hands block `index` to the codec work: to a worker, or done at once.
    void Submit(std::size_t index);
    // Waits until a worker has finished block `index`.
    void Wait(std::size_t index);

    std::vector<LargeBuffer> memory;
    std::vector<InFlight> blocks;
    BlockCodecStage stage;
    std::optional<CodecWorkers> workers;  // last: ends (waiting for its blocks) before the memory goes
};

}  // namespace platix
