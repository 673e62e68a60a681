// The copy job's work buffers. The data buffer is mapped in full here, so no page
// of it is first touched inside the copy loop; the record buffer is mapped as far
// as records reach (never for a raw copy), and the zero buffer is only read.
#include "copy/copy_buffers.h"

namespace platix {

CopyBuffers::CopyBuffers()
    : DataBuffer(AllocateLargeBuffer(kMaxBlockSize, true)),
      ZeroBuffer(AllocateLargeBuffer(kMaxBlockSize, false)),
      PackBuffer(AllocateLargeBuffer(kPackBufferSize, false)) {}

}  // namespace platix
