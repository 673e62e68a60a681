// The copy job's work buffers. Both are mapped only as far as blocks and records
// reach: blocks start small and grow while they go fast, and the first touch of
// fresh memory is dear, so a job pays only for the block sizes it uses (the record
// buffer never for a raw copy).
#include "image/copy_buffers.h"

namespace platix {

CopyBuffers::CopyBuffers()
    : DataBuffer(AllocateLargeBuffer(kMaxBlockSize, false)),
      PackBuffer(AllocateLargeBuffer(kPackBufferSize, false)) {}

}  // namespace platix
