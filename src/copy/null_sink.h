// A target that receives nothing ("null.img"): the job reads the whole source.
#pragma once

#include "copy/block_sink.h"

namespace platix {

class NullSink final : public BlockSink {
public:
    bool WriteBlock(CopyObserver&, std::int64_t, const std::uint8_t*, std::int64_t) override { return true; }
};

}  // namespace platix
