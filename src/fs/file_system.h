// One kind of file system, as the rest of the program needs it: the names it
// answers to, how its first bytes announce it, the map of the blocks it uses, and
// the steps on a target (check, least size, shrink, grow, new identity) with its
// own tools. Every part is optional: a kind that only names itself copies whole
// and refuses the steps. file_systems.h holds the table of the supported kinds.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_io.h"
#include "fs/file_system_map.h"

namespace platix {

// Runs one of a file system's tools (an argument list, no shell) for a step; true
// when it ended with an exit status up to `worstAccepted`. `output` gets all it
// wrote. The caller supplies it: it runs the tool through the device seam and
// reports a tool that cannot run or fails.
using RunTool = std::function<bool(const std::vector<std::string>& arguments, std::string& output, int worstAccepted)>;

// Where a new identity is written: the target disk, the partition's place on it,
// and its device node, found only when a tool needs it ("" when there is none).
struct IdPlace {
    Handle Disk = kInvalidHandle;
    std::int64_t Start = 0;
    std::uint32_t SectorSize = 512;
    std::function<std::string()> Node;
};

enum class IdOutcome {
    NotSupported,  // this kind cannot get a new identity
    Kept,          // nothing worth changing (a swap area): nothing to say
    NewSerial,     // a new volume serial number
    NewUuid,
    NoNode,        // the partition's device was not found: kept as it was
    ToolFailed,    // a tool failed (RunTool reported it)
    WriteFailed,   // writing on the disk failed; Error: the system's code
};
struct IdResult {
    IdOutcome Outcome = IdOutcome::NotSupported;
    std::uint32_t Error = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // How lists of what a step supports name the kind: "ext2/3/4", "NTFS".
    virtual std::string_view Title() const = 0;
    // True for the names the system's layout gives it (blkid's: "ext4", "vfat"...).
    virtual bool AnswersTo(std::string_view name) const = 0;
    // The name a partition's first bytes (up to 4 KiB) announce, "" when they are
    // not this kind's.
    virtual std::string Recognise(std::span<const std::uint8_t> head) const = 0;

    // The map of the blocks in use, read through the partition's reader; false when
    // this build has no reader of the kind.
    virtual bool MapUsed(PartitionReader& reader, FileSystemMap& map) const;

    // The steps on a file system in a file or behind a partition's device node
    // (`where`). Each is false after a failure (or when the kind has no such step).
    virtual bool CanShrink() const { return false; }
    virtual bool CanGrow() const { return false; }
    // Its own check, repairing what the tool repairs unasked; with `least`, also the
    // least bytes its data needs (-1 when the tool does not say). `head`: the file
    // system's first bytes.
    virtual bool Check(const RunTool& run, const std::string& where, std::int64_t* least,
                       std::span<const std::uint8_t> head) const;
    virtual bool Shrink(const RunTool& run, const std::string& where, std::int64_t bytes) const;
    // Grows to the whole partition.
    virtual bool Grow(const RunTool& run, const std::string& where) const;
    // Takes off a mark a resize leaves for the system's own check; true when one
    // was taken off.
    virtual bool ClearResizeMark(const RunTool& run, const std::string& where) const;
    virtual IdResult NewId(const RunTool& run, const IdPlace& place) const;
};

}  // namespace platix
