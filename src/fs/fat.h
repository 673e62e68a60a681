// FAT12/16/32: named from its boot sector, mapped from the first FAT, given a new
// volume serial number in its boot sector (and FAT32's backup of it).
#pragma once

#include "fs/file_system.h"

namespace platix {

class FatFileSystem final : public FileSystem {
public:
    std::string_view Title() const override { return "FAT"; }
    bool AnswersTo(std::string_view name) const override { return name == "vfat" || name == "msdos"; }
    std::string Recognise(std::span<const std::uint8_t> head) const override;
    bool MapUsed(PartitionReader& reader, FileSystemMap& map) const override;
    IdResult NewId(const RunTool& run, const IdPlace& place) const override;
};

}  // namespace platix
