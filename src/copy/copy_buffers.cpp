// The copy job's work buffers. The two that are written are mapped in full here,
// so no page is first touched inside the copy loop; the zero buffer is only read.
#include "copy/copy_buffers.h"

namespace platix {

CopyBuffers::CopyBuffers()
    : DataBuffer(AllocateLargeBuffer(kMaxBlockSize, true)),
      ZeroBuffer(AllocateLargeBuffer(kMaxBlockSize, false)),
      PackBuffer(AllocateLargeBuffer(kPackBufferSize, true)) {}

}  // namespace platix
