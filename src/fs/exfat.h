// exFAT: named from its boot sector, mapped from its allocation bitmap; it takes
// no steps.
#pragma once

#include "fs/file_system.h"

namespace platix {

class ExfatFileSystem final : public FileSystem {
public:
    std::string_view Title() const override { return "exFAT"; }
    bool AnswersTo(std::string_view name) const override { return name == "exfat"; }
    std::string Recognise(std::span<const std::uint8_t> head) const override;
    bool MapUsed(PartitionReader& reader, FileSystemMap& map) const override;
};

}  // namespace platix
