// ext2, ext3 and ext4: named from the superblock at 1 KiB, mapped by libext2fs
// (where the build has it), checked with e2fsck, resized with resize2fs and given
// a new UUID with tune2fs.
#pragma once

#include "fs/file_system.h"

namespace platix {

class ExtFileSystem final : public FileSystem {
public:
    std::string_view Title() const override { return "ext2/3/4"; }
    bool AnswersTo(std::string_view name) const override;
    std::string Recognise(std::span<const std::uint8_t> head) const override;
    bool MapUsed(PartitionReader& reader, FileSystemMap& map) const override;
    bool CanShrink() const override { return true; }
    bool CanGrow() const override { return true; }
    bool Check(const RunTool& run, const std::string& where, std::int64_t* least,
               std::span<const std::uint8_t> head) const override;
    bool Shrink(const RunTool& run, const std::string& where, std::int64_t bytes) const override;
    bool Grow(const RunTool& run, const std::string& where) const override;
    IdResult NewId(const RunTool& run, const IdPlace& place) const override;
};

}  // namespace platix
