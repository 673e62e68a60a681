/*
 * Gives the optional steps their default answer, a refusal that touches neither the target nor the
 * arguments, so a kind overrides just the steps it has.
 */
#include "fs/file_system.h"

namespace platix {

bool FileSystem::MapUsed(PartitionReader&, FileSystemMap&) const { return false; }

bool FileSystem::Check(const RunTool&, const std::string&, std::int64_t*, std::span<const std::uint8_t>) const {
    return false;
}

bool FileSystem::Shrink(const RunTool&, const std::string&, std::int64_t) const { return false; }

bool FileSystem::Grow(const RunTool&, const std::string&) const { return false; }

bool FileSystem::ClearResizeMark(const RunTool&, const std::string&) const { return false; }

// The empty result carries IdOutcome::NotSupported and error 0.
IdResult FileSystem::NewId(const RunTool&, const IdPlace&) const { return {}; }

}  // namespace platix
