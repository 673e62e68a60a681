// BitLocker: named from its boot sector and copied whole, saying so. Its boot
// sector looks like a FAT32 one to a reader that ignores the signature, so it is
// tried before FAT.
#pragma once

#include "fs/file_system.h"

namespace platix {

class BitlockerFileSystem final : public FileSystem {
public:
    std::string_view Title() const override { return "BitLocker"; }
    bool AnswersTo(std::string_view name) const override { return name == "BitLocker"; }
    std::string Recognise(std::span<const std::uint8_t> head) const override;
    bool MapUsed(PartitionReader& reader, FileSystemMap& map) const override;
};

}  // namespace platix
