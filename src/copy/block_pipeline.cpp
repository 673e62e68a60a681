#include "copy/block_pipeline.h"

namespace platix {

void BlockCodecStage::Process(std::size_t slot) {
    InFlight& block = blocks_[slot];
    if (unpack_) source_.Unpack(block.slot, block.length);
    if (pack_ && !block.slot.Damaged) sink_.Pack(block.slot, block.length);
}

Pipeline::Pipeline(CopyObserver& events, int codecThreads, BlockSource& source, BlockSink& sink,
                   CopyBuffers& buffers)
    : stage(source, sink, blocks) {
    const int count = stage.Needed() ? CodecWorkers::Count(codecThreads) : 0;
    const std::size_t slots = static_cast<std::size_t>(count) + 1;
    blocks.reserve(slots);
    memory.reserve(2 * (slots - 1));
    for (std::size_t i = 0; i < slots; ++i) {
        InFlight& block = blocks.emplace_back(events);
        if (i == 0) {
            block.slot.Data = buffers.DataBuffer.get();
            block.slot.Pack = buffers.PackBuffer.get();
        } else {
            block.slot.Data = memory.emplace_back(AllocateLargeBuffer(kMaxBlockSize, false)).get();
            block.slot.Pack = memory.emplace_back(AllocateLargeBuffer(kPackBufferSize, false)).get();
        }
    }
    if (count > 0) workers.emplace(stage, count, slots);
}

void Pipeline::Submit(std::size_t index) {
    if (workers)
        workers->Submit(index);
    else
        stage.Process(index);
}

void Pipeline::Wait(std::size_t index) {
    if (workers) workers->Wait(index);
}

}  // namespace platix
