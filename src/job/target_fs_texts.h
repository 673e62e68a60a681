// Every text of the file-system steps on a target disk (the shrunk last partition,
// the grown last partition, new identities), in one place. `name` is a
// partition's title from PartitionTitle; sizes are bytes, codes the system's.
#pragma once

#include <cstdint>
#include <string>

namespace platix::target_fs_texts {

// "分区 2 (ext4)"; "分区 2 (未知)" when its file system is not known.
std::string PartitionTitle(int number, const std::string& fileSystem);

// Shrinking the last partition.
std::string ShrinkFromStream();
std::string ShrinkTableUnreadable(const std::string& why);
std::string ShrinkNoTable();
std::string NoShrinkNeeded();
std::string CannotShrinkExtended(int number);
std::string CannotShrinkNoRoom(int number, std::int64_t needed, std::int64_t targetBytes);
std::string CannotShrinkUnreadable(int number, std::uint32_t code);
std::string ShrinkNotSupported(const std::string& name);
std::string TemporaryFolderTooSmall(const std::string& name, const std::string& folder, std::int64_t free,
                                    std::int64_t needed);
std::string TakingIntoTemporary(const std::string& name, std::int64_t partitionBytes, const std::string& path,
                                std::int64_t shrunkBytes);
std::string CannotCreateTemporary(const std::string& name, const std::string& path, std::uint32_t code);
std::string StoppedNothingWritten(const std::string& name);
std::string SourcePartitionUnreadable(const std::string& name, std::int64_t offset, std::uint32_t code);
std::string TemporaryUnwritable(const std::string& name, const std::string& path, std::uint32_t code);
std::string Checking(const std::string& name);
std::string DataNeedsMore(const std::string& name, std::int64_t shrunkBytes, std::int64_t needed);
std::string Shrinking(const std::string& name);
std::string ShrinkFailed(const std::string& name);
std::string Shrunk(const std::string& name, std::int64_t shrunkBytes);
std::string CannotOpenTemporary(const std::string& name, const std::string& path, std::uint32_t code);
std::string CannotWriteShrunk(const std::string& name, std::uint32_t code);
std::string ShrunkWritten(const std::string& name, std::int64_t shrunkBytes);
std::string CannotReadBack(const std::string& name, std::uint32_t code);
std::string ReadBackDiffers(const std::string& name, std::int64_t offset);
std::string ReadBackSame(const std::string& name);

// New identities.
std::string NewSerial(const std::string& name);
std::string SerialUnwritable(const std::string& name, std::uint32_t code);
std::string NewUuid(const std::string& name);
std::string IdNotSupported(const std::string& name);
std::string IdNoNode(const std::string& name, const std::string& why);

// Growing the last partition.
std::string GrowNoTable();
std::string GrowNotSupported(const std::string& name);
std::string GrowNoNode(const std::string& name, const std::string& why);
std::string GrownNoNode(const std::string& name, const std::string& why);
// Why a partition of the target has no node.
std::string NodeTableUnreadable(std::uint32_t code);
std::string NodeNotInTable();
std::string PartitionKept(const std::string& name);
// `why` from the table's rewrite, or the system's code when it gave none.
std::string CannotGrowPartition(const std::string& name, const std::string& why, std::uint32_t code);
std::string AlreadyAtEnd(const std::string& name);
std::string PartitionGrown(const std::string& name, std::int64_t from, std::int64_t to);
std::string FileSystemGrown(const std::string& name);
std::string ResizeMarkCleared(const std::string& name);
std::string GrowFailedTableKept(const std::string& name);
std::string GrowFailedTableLost(const std::string& name, const std::string& why);
std::string TargetNotLarger();

}  // namespace platix::target_fs_texts
