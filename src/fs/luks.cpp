#include "fs/luks.h"

#include <cstring>

namespace platix {

namespace {

// The header's magic and its big-endian version: 1 or 2, 0 for anything else.
int Version(std::span<const std::uint8_t> head) {
    if (head.size() < 8 || std::memcmp(head.data(), "LUKS\xba\xbe", 6) != 0) return 0;
    const int version = head[6] << 8 | head[7];
    return version == 1 || version == 2 ? version : 0;
}

}  // namespace

std::string LuksFileSystem::Recognise(std::span<const std::uint8_t> head) const {
    return Version(head) != 0 ? "crypto_LUKS" : "";
}

bool LuksFileSystem::MapUsed(PartitionReader& reader, FileSystemMap& map) const {
    std::uint8_t head[8] = {};
    const int version = reader.Length() >= 8 && reader.Read(0, head, sizeof head) ? Version(head) : 0;
    // The layout named it LUKS; a header this reader cannot place keeps the plain name.
    map.CopyInFull(WholeWhy{WholeReason::Encrypted, 0, 0, version != 0 ? "LUKS" + std::to_string(version) : "LUKS"});
    return true;
}

}  // namespace platix
