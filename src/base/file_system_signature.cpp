/*
 * Recognises a file system by marks at fixed offsets, trying the ext superblock first and falling
 * back to the boot sector test. A buffer too short for a test counts as no match, so nothing is
 * read past its end.
 */
#include "base/file_system_signature.h"

#include <cstring>

namespace platix {

std::string FileSystemOfBootSector(const std::uint8_t* sector, std::size_t size) {
    if (size < 512) return {};
    if (std::memcmp(sector + 3, "NTFS    ", 8) == 0) return "ntfs";
    if (std::memcmp(sector + 3, "EXFAT   ", 8) == 0) return "exfat";
    if (sector[510] == 0x55 && sector[511] == 0xAA &&
        (std::memcmp(sector + 0x36, "FAT", 3) == 0 || std::memcmp(sector + 0x52, "FAT32", 5) == 0))
        return "vfat";
    return {};
}

std::string FileSystemOfFirstBytes(const std::uint8_t* head, std::size_t size) {
    // The superblock starts at byte 1024, so these are its offsets 56 (magic), 92 and 96 (feature
    // flags, low 16 bits).
    if (size >= 2048 && head[1080] == 0x53 && head[1081] == 0xEF) {
        const std::uint32_t compat = head[1116] | head[1117] << 8;
        const std::uint32_t incompat = head[1120] | head[1121] << 8;
        if (incompat & 0x2C0) return "ext4";  // extents, 64-bit or flexible groups
        return compat & 0x4 ? "ext3" : "ext2";  // a journal
    }
    return FileSystemOfBootSector(head, size);
}

}  // namespace platix
