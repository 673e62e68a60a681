// One block on its way from the source to the target, with the memory it needs.
// While a codec worker holds a slot, nothing else touches it.
#pragma once

#include <cstdint>

namespace platix {

// What a source that goes on past a damaged record found in it.
enum class RecordDamage : std::uint8_t {
    None,
    Unreadable,     // its header or length is wrong, or the file ends inside it: nothing to decode
    DoesNotDecode,  // its payload does not decode to its block
    WrongBytes,     // it decodes, but not to the bytes the image's index digests
};

struct BlockSlot {
    std::uint8_t* Data = nullptr;          // kMaxBlockSize bytes: the block itself
    std::uint8_t* Pack = nullptr;          // kPackBufferSize bytes: the block's stored form
    std::int64_t PackLength = 0;           // bytes of Pack in use
    std::int64_t StoredLength = 0;         // a source's own note of the stored block's length
    bool StoredAsZeros = false;            // a source's own note: the block is all zeros
    bool Damaged = false;                  // the stored form did not restore
    // Free space of a used-blocks job: it stands for zeros, Data was not filled,
    // and a disk target may keep what it holds there.
    bool Free = false;
    std::uint64_t Hash = 0;                // the block's digest: a sink's own note, or what a source expects
    RecordDamage Salvaged = RecordDamage::None;  // a source's own note: what it salvaged the block from
};

}  // namespace platix
