// The used-block map of one file system, read through a PartitionReader. Every
// mapper either fills Used (offsets within the partition, everything outside the
// file system's own area included) or sets InFull with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/byte_ranges.h"
#include "table/partition_reader.h"

namespace platix {

// Why a partition is copied whole, as a fact; fs_texts.h makes the words.
enum class WholeReason : std::uint8_t {
    None,
    MountedWritable,        // mounted read-write: its use changes all the time
    UnknownFileSystem,      // nothing names its file system
    FreeSpaceNotRead,       // no reader of this file system (Detail: its name)
    ExtCannotOpen,          // Code, Detail: libext2fs's error and its words for it
    ExtJournalNotReplayed,
    ExtMarkedWithErrors,
    ExtNotCleanlyUnmounted,
    ExtBitmapUnreadable,    // Code, Detail as ExtCannotOpen
    ExtGroupCountWrong,     // Number: the block group whose free count disagrees with its bitmap
    NtfsCannotOpen,
    NtfsVolumeCannotOpen,   // Code: errno, Detail: the system's words for it
    NtfsDirty,
    NtfsHibernated,
    NtfsBitmapUnreadable,
    FatBootSectorInvalid,
    FatTableUnreadable,
    SwapUnreadable,
    SwapHeaderInvalid,
    ExfatBootSectorInvalid,
    ExfatNotCleanlyUnmounted,
    ExfatUnreadable,
    ExfatChainBroken,       // Number: the cluster whose chain leaves the volume, loops or ends too soon
    ExfatNoBitmap,          // the root folder holds no allocation bitmap (of the active FAT)
    ExfatNoUpcaseTable,
    ExfatBitmapInvalid,     // its size or place does not fit the volume
    ExfatUpcaseInvalid,     // as ExfatBitmapInvalid
    Encrypted,              // Detail: the kind of encryption ("LUKS2", "BitLocker")
};

struct WholeWhy {
    WholeWhy() = default;
    WholeWhy(WholeReason reason, std::int64_t number = 0, std::int64_t code = 0, std::string detail = {})
        : Reason(reason), Number(number), Code(code), Detail(std::move(detail)) {}

    WholeReason Reason = WholeReason::None;
    std::int64_t Number = 0;
    std::int64_t Code = 0;
    std::string Detail;  // a name, or a library's or the system's own words for Code

    bool operator==(const WholeWhy&) const = default;
};

struct FileSystemMap {
    bool InFull = false;
    WholeWhy Why;
    ByteRanges Used;

    void CopyInFull(WholeWhy why) {
        InFull = true;
        Why = std::move(why);
        Used = ByteRanges{};
    }
};

}  // namespace platix
