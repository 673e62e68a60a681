// File systems named from a partition's first bytes: boot sectors and the ext
// superblock, as Linux names them, by the file-system table and, for boot sectors,
// by the Windows layout's own reading alike.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/win32_disk_answers.h"
#include "fs/file_systems.h"
#include "fs/fs_texts.h"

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

std::string FirstBytes(const std::vector<std::uint8_t>& head, std::size_t size) {
    return RecogniseFileSystem(std::span<const std::uint8_t>(head.data(), size));
}

TEST(FileSystemRecognition, NamesWhatTheFirstBytesAnnounce) {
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
    for (const auto& c : cases) {
        EXPECT_EQ(FirstBytes(c.head, c.head.size()), c.name) << c.name;
        // The Windows layout names boot sectors only, the same way.
        const bool bootSector = std::string(c.name).rfind("ext", 0) != 0;
        EXPECT_EQ(win32::FileSystemOfBootSector(c.head.data(), c.head.size()), bootSector ? c.name : "") << c.name;
    }
    EXPECT_EQ(win32::FileSystemOfBootSector(Ext(0, 0).data(), 4096), "");  // an ext superblock is not a boot sector
    // Too few bytes to hold what is looked at.
    EXPECT_EQ(win32::FileSystemOfBootSector(cases[0].head.data(), 100), "");
    EXPECT_EQ(FirstBytes(cases[0].head, 100), "");
    EXPECT_EQ(FirstBytes(Ext(0, 0), 1100), "");
}

// Each kind answers to the names the system's layout gives it; unknown names find none.
TEST(FileSystemRecognition, TheTableFindsEachKindByItsNames) {
    const struct {
        const char* name;
        const char* title;  // "" when no kind answers
    } cases[] = {
        {"ext2", "ext2/3/4"}, {"ext3", "ext2/3/4"}, {"ext4", "ext2/3/4"}, {"ntfs", "NTFS"}, {"vfat", "FAT"},
        {"msdos", "FAT"},     {"exfat", "exFAT"},   {"swap", "swap"},     {"btrfs", ""},    {"", ""},
    };
    for (const auto& c : cases) {
        const FileSystem* fs = FileSystemNamed(c.name);
        EXPECT_EQ(fs == nullptr ? std::string() : std::string(fs->Title()), c.title) << c.name;
    }
    // The lists of what a step supports follow the table's order.
    EXPECT_EQ(fs_texts::KindsThatCan(&FileSystem::CanShrink), "ext2/3/4 和 NTFS");
    EXPECT_EQ(fs_texts::KindsThatCan(&FileSystem::CanGrow), "ext2/3/4 和 NTFS");
}

}  // namespace
}  // namespace platix
