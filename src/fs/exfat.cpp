#include "fs/exfat.h"

#include <cstring>

namespace platix {

std::string ExfatFileSystem::Recognise(std::span<const std::uint8_t> head) const {
    return head.size() >= 512 && std::memcmp(head.data() + 3, "EXFAT   ", 8) == 0 ? "exfat" : "";
}

}  // namespace platix
