// The file systems the program knows, in one table (file_systems.cpp): a new kind
// is one entry there and its own file pair.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fs/file_system.h"

namespace platix {

// Every kind, in the order lists name them and first bytes are tried.
std::span<const FileSystem* const> SupportedFileSystems();

// The kind that answers to a name the system's layout gives (blkid's); null when
// none does.
const FileSystem* FileSystemNamed(std::string_view name);

// The file system a partition's first bytes (2 KiB or more for ext) announce, as
// Linux names it ("ext4", "ntfs", "vfat", "exfat", "crypto_LUKS", "BitLocker");
// "" when none of the kinds recognises them.
std::string RecogniseFileSystem(std::span<const std::uint8_t> head);

}  // namespace platix
