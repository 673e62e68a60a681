// NTFS: named from its boot sector, mapped by libntfs-3g (where the build has it;
// the Windows build asks the system for a mounted volume's bitmap), checked and
// resized with ntfsresize, given a new serial number with ntfslabel.
#pragma once

#include "fs/file_system.h"

namespace platix {

class NtfsFileSystem final : public FileSystem {
public:
    std::string_view Title() const override { return "NTFS"; }
    bool AnswersTo(std::string_view name) const override { return name == "ntfs"; }
    std::string Recognise(std::span<const std::uint8_t> head) const override;
    bool MapUsed(PartitionReader& reader, FileSystemMap& map) const override;
    bool CanShrink() const override { return true; }
    bool CanGrow() const override { return true; }
    bool Check(const RunTool& run, const std::string& where, std::int64_t* least,
               std::span<const std::uint8_t> head) const override;
    bool Shrink(const RunTool& run, const std::string& where, std::int64_t bytes) const override;
    bool Grow(const RunTool& run, const std::string& where) const override;
    bool ClearResizeMark(const RunTool& run, const std::string& where) const override;
    IdResult NewId(const RunTool& run, const IdPlace& place) const override;
};

}  // namespace platix
