// exFAT: named from its boot sector; without a reader of its own it is copied
// whole and takes no steps.
#pragma once

#include "fs/file_system.h"

namespace platix {

class ExfatFileSystem final : public FileSystem {
public:
    std::string_view Title() const override { return "exFAT"; }
    bool AnswersTo(std::string_view name) const override { return name == "exfat"; }
    std::string Recognise(std::span<const std::uint8_t> head) const override;
};

}  // namespace platix
