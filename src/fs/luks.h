// LUKS1 and LUKS2: named from their header and copied whole, saying so: without
// the key nothing tells used sectors from free ones.
#pragma once

#include "fs/file_system.h"

namespace platix {

class LuksFileSystem final : public FileSystem {
public:
    std::string_view Title() const override { return "LUKS"; }
    bool AnswersTo(std::string_view name) const override { return name == "crypto_LUKS"; }
    std::string Recognise(std::span<const std::uint8_t> head) const override;
    bool MapUsed(PartitionReader& reader, FileSystemMap& map) const override;
};

}  // namespace platix
