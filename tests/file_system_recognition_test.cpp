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
#include "support/memory_backend.h"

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

// A LUKS header of the given version.
std::vector<std::uint8_t> Luks(int version) {
    std::vector<std::uint8_t> s(4096, 0);
    std::memcpy(s.data(), "LUKS\xba\xbe", 6);
    s[7] = static_cast<std::uint8_t>(version);
    return s;
}

// A BitLocker boot sector as Windows 7 and later write it: FAT32's fields and
// name, and the BitLocker signature in place of the OEM name.
std::vector<std::uint8_t> Bitlocker() {
    std::vector<std::uint8_t> s = Head(0x52, "FAT32   ", true);
    std::memcpy(s.data() + 3, "-FVE-FS-", 8);
    return s;
}

// Encrypted volumes are named as the system's layout names them, before any file
// system could read their headers as its own, and copied whole saying so.
TEST(FileSystemRecognition, EncryptedVolumesAreNamedAndCopiedWhole) {
    const struct {
        std::vector<std::uint8_t> head;
        const char* name;
        const char* kind;  // the reason's detail
    } cases[] = {
        {Luks(1), "crypto_LUKS", "LUKS1"},
        {Luks(2), "crypto_LUKS", "LUKS2"},
        {Luks(3), "", "LUKS"},  // named LUKS by the layout, a version this reader does not know
        {Bitlocker(), "BitLocker", "BitLocker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(FirstBytes(c.head, c.head.size()), c.name);
        testing::MemoryBackend backend;
        ScopedDeviceBackend installed(backend);
        std::vector<std::uint8_t> data = c.head;
        data.resize(1 << 20, 0x5A);
        backend.AddFile("v.img", data);
        const Handle h = OpenDevice("v.img", kGenericRead, kShareRead, kOpenExisting, kNoFlags);
        ASSERT_NE(h, kInvalidHandle);
        PartitionReader reader(h, 0, 1 << 20, 512);
        FileSystemMap map;
        const bool luks = std::string(c.kind).rfind("LUKS", 0) == 0;
        EXPECT_TRUE(FileSystemNamed(luks ? "crypto_LUKS" : "BitLocker")->MapUsed(reader, map));
        EXPECT_TRUE(map.InFull);
        EXPECT_EQ(map.Why, (WholeWhy{WholeReason::Encrypted, 0, 0, c.kind}));
        EXPECT_TRUE(map.Used.Empty());
        CloseDevice(h);
    }
    // Too short for the magic and the version.
    EXPECT_EQ(FirstBytes(Luks(2), 7), "");
    EXPECT_EQ(FirstBytes(Bitlocker(), 100), "");

    PartitionUsage p{3, 1048576, 1000000000, "crypto_LUKS", "", 1000000000, true,
                     {WholeReason::Encrypted, 0, 0, "LUKS2"}};
    EXPECT_EQ(fs_texts::PartitionUsageLine(p), "分区 3: LUKS2 加密, 1000 MB, 全部复制");
    p.FileSystem = "BitLocker";
    p.Why.Detail = "BitLocker";
    EXPECT_EQ(fs_texts::PartitionUsageLine(p), "分区 3: BitLocker 加密, 1000 MB, 全部复制");
}

// Each kind answers to the names the system's layout gives it; unknown names find none.
TEST(FileSystemRecognition, TheTableFindsEachKindByItsNames) {
    const struct {
        const char* name;
        const char* title;  // "" when no kind answers
    } cases[] = {
        {"ext2", "ext2/3/4"}, {"ext3", "ext2/3/4"}, {"ext4", "ext2/3/4"}, {"ntfs", "NTFS"}, {"vfat", "FAT"},
        {"msdos", "FAT"},     {"exfat", "exFAT"},   {"swap", "swap"},     {"btrfs", ""},    {"", ""},
        {"crypto_LUKS", "LUKS"}, {"BitLocker", "BitLocker"},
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
