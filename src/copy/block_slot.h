// One block on its way from the source to the target, with the memory it needs.
// While a codec worker holds a slot, nothing else touches it.
#pragma once

#include <cstdint>

namespace platix {

struct BlockSlot {
    std::uint8_t* Data = nullptr;          // kMaxBlockSize bytes: the block itself
    std::uint8_t* Pack = nullptr;          // kPackBufferSize bytes: the block's stored form
    std::int64_t PackLength = 0;           // bytes of Pack in use
    std::int64_t StoredLength = 0;         // a source's own note of the stored block's length
    bool StoredAsZeros = false;            // a source's own note: the block is all zeros
    bool Damaged = false;                  // the stored form did not restore
    std::uint64_t Hash = 0;                // a sink's own note: the block's digest
};

}  // namespace platix
