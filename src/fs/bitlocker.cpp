#include "fs/bitlocker.h"

#include <cstring>

namespace platix {

std::string BitlockerFileSystem::Recognise(std::span<const std::uint8_t> head) const {
    return head.size() >= 512 && std::memcmp(head.data() + 3, "-FVE-FS-", 8) == 0 ? "BitLocker" : "";
}

// Without the key the used clusters cannot be told from free ones.
bool BitlockerFileSystem::MapUsed(PartitionReader&, FileSystemMap& map) const {
    map.CopyInFull(WholeWhy{WholeReason::Encrypted, 0, 0, "BitLocker"});
    return true;
}

}  // namespace platix
