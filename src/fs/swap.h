// Linux swap: named by the system's layout, mapped to its header page; its
// identity is kept as it is.
#pragma once

#include "fs/file_system.h"

namespace platix {

class SwapFileSystem final : public FileSystem {
public:
    std::string_view Title() const override { return "swap"; }
    bool AnswersTo(std::string_view name) const override { return name == "swap"; }
    // Its signature ends its header page, whose size is the system's that made it:
    // not named from the first bytes.
    std::string Recognise(std::span<const std::uint8_t>) const override { return {}; }
    bool MapUsed(PartitionReader& reader, FileSystemMap& map) const override;
    IdResult NewId(const RunTool&, const IdPlace&) const override { return {IdOutcome::Kept}; }
};

}  // namespace platix
