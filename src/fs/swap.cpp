// Linux swap: only its header page (label, UUID, bad-page list) holds anything
// that outlives the running system. A swap area holding a hibernated system has
// another signature and is not mapped here.
#include "fs/swap.h"

#include <cstring>

namespace platix {

bool SwapFileSystem::MapUsed(PartitionReader& reader, FileSystemMap& map) const {
    // The header is one page of the system that made it; the signature ends it.
    for (const std::int64_t page : {4096, 8192, 16384, 32768, 65536}) {
        if (page > reader.Length()) break;
        char signature[10];
        if (!reader.Read(page - 10, signature, sizeof signature)) {
            map.CopyInFull(WholeReason::SwapUnreadable);
            return true;
        }
        if (std::memcmp(signature, "SWAPSPACE2", 10) == 0 || std::memcmp(signature, "SWAP-SPACE", 10) == 0) {
            map.Used.Add(0, page);
            return true;
        }
    }
    map.CopyInFull(WholeReason::SwapHeaderInvalid);
    return true;
}

}  // namespace platix
