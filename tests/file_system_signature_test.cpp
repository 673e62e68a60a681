// File systems named from a partition's first bytes: boot sectors and the ext
// superblock, as Linux names them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/file_system_signature.h"

namespace platix {
namespace {

std::vector<std::uint8_t> Head(std::size_t at, const char* text, bool signature) {
    std::vector<std::uint8_t> s(4096, 0);
    std::memcpy(s.data() + at, text, std::strlen(text));
    if (signature) s[510] = 0x55, s[511] = 0xAA;
    return s;
}

// An ext superblock at 1 KiB with the given compatible and incompatible features.
std::vector<std::uint8_t> Ext(std::uint16_t compat, std::uint16_t incompat) {
    std::vector<std::uint8_t> s(4096, 0);
    s[1080] = 0x53, s[1081] = 0xEF;
    s[1116] = compat & 0xFF, s[1117] = compat >> 8;
    s[1120] = incompat & 0xFF, s[1121] = incompat >> 8;
    return s;
}

TEST(FileSystemSignature, NamesWhatTheFirstBytesAnnounce) {
    const struct {
        std::vector<std::uint8_t> head;
        const char* name;
    } cases[] = {
        {Head(3, "NTFS    ", true), "ntfs"},
        {Head(3, "EXFAT   ", true), "exfat"},
        {Head(0x36, "FAT16   ", true), "vfat"},
        {Head(0x36, "FAT12   ", true), "vfat"},
        {Head(0x52, "FAT32   ", true), "vfat"},
        {Head(0x52, "FAT32   ", false), ""},  // no boot signature
        {Head(3, "MSDOS5.0", true), ""},
        {Ext(0, 0), "ext2"},
        {Ext(0x4, 0x2), "ext3"},      // a journal
        {Ext(0x4, 0x40), "ext4"},     // extents
        {Ext(0x4, 0x80), "ext4"},     // 64-bit
        {Ext(0x4, 0x200), "ext4"},    // flexible groups
    };
    for (const auto& c : cases) EXPECT_EQ(FileSystemOfFirstBytes(c.head.data(), c.head.size()), c.name) << c.name;
    EXPECT_EQ(FileSystemOfBootSector(cases[0].head.data(), cases[0].head.size()), "ntfs");
    EXPECT_EQ(FileSystemOfBootSector(Ext(0, 0).data(), 4096), "");  // an ext superblock is not a boot sector
    // Too few bytes to hold what is looked at.
    EXPECT_EQ(FileSystemOfBootSector(cases[0].head.data(), 100), "");
    EXPECT_EQ(FileSystemOfFirstBytes(Ext(0, 0).data(), 1100), "");
}

}  // namespace
}  // namespace platix
