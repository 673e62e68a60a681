// What a job on real disks reports of its own steps on the target (the table
// fitted to a disk of another size, new identities, the tools of the file
// systems), as values beside the engine's events. JobLogTexts (job_texts.h) words
// them; another observer (a test, a front end that counts steps not done) can
// listen the same way. Every event comes on the thread that runs the job.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "copy/copy_events.h"
#include "table/disk_table.h"

namespace platix {

// How a step on the target ended. NotDone: a step the job needed or the user
// asked for did not do its work; what it was to change is left as it was.
enum class StepOutcome { Done, NotDone };

namespace job_event {

// A disk target of another size than its source, confirmed by the user: what the
// job does about it (the backup GPT moved, the last partition grown, or shrunk if
// it does not fit, or the source's unpartitioned end left out).
struct SizeDiffers {
    std::int64_t SourceBytes = 0;
    std::int64_t TargetBytes = 0;
    TableKind Table = TableKind::None;
    bool Grow = false;
    bool Shrink = false;
};
// The copied table counts in sectors of another size than the target disk's: the
// disk cannot read it (a stream's table, known only once it is written).
struct TableOfOtherSectors {
    std::int64_t TableSectorSize = 0;
    std::int64_t DiskSectorSize = 0;
};
// The copied table could not be read back from the target (`Why`: the reader's
// failure).
struct TableUnreadable {
    TableFailure Why{};
};
// ... or not be fitted to the disk: the rewriter's failure, or (`Why` None) the
// system's code of the failed flush.
struct TableNotFitted {
    TableFailure Why{};
    std::uint32_t Code = 0;
};
// The shrunk last partition's table entry ends at `LastSector` now. `Partition`:
// its number in the table, `FileSystem` its file system's name.
struct ShrunkEntryFitted {
    int Partition = 0;
    std::string FileSystem;
    std::int64_t LastSector = 0;
};
// The source's primary GPT was damaged: the target's was rebuilt from the backup.
struct TableFromBackup {};
// The backup GPT moved to the end of a disk of another size.
struct BackupTableMoved {
    std::int64_t SourceBytes = 0;
    std::int64_t TargetBytes = 0;
};
// The table got new identities: a GPT new disk and partition GUIDs, an MBR a new
// disk signature.
struct NewTableIds {
    TableKind Table = TableKind::Gpt;
};
// A tool of the system for a step on a partition (its number in the table, its
// file system's name) could not be started (`Code`: the system's reason) ...
struct ToolNotRun {
    int Partition = 0;
    std::string FileSystem;
    std::string Tool;
    std::uint32_t Code = 0;
};
// ... or ended with an exit status worse than the step accepts; `LastLine`: the
// last line it wrote.
struct ToolFailed {
    int Partition = 0;
    std::string FileSystem;
    std::string Tool;
    int Status = -1;
    std::string LastLine;
};
// A step of a file system's on the target: the last partition shrunk to fit a
// smaller disk, given new identities, or grown to a larger disk's end. Each kind
// names the fields it uses besides Partition and FileSystem (the partition's number
// as the table numbers it, and its file system's name, "" when not known).
enum class FsStepKind {
    // Shrinking the last partition.
    ShrinkFromStream,           // -
    ShrinkTableUnreadable,      // Table: the source's table reader's failure
    ShrinkNoTable,              // -
    NoShrinkNeeded,             // -
    CannotShrinkExtended,       // Partition only
    CannotShrinkNoRoom,         // Partition only; A: bytes needed, B: the target's bytes
    CannotShrinkUnreadable,     // Partition only; Code
    ShrinkNotSupported,         // -
    TemporaryFolderTooSmall,    // Path: the folder, A: its free bytes, B: bytes needed
    TakingIntoTemporary,        // A: the partition's bytes, Path: the file, B: the shrunk bytes
    CannotCreateTemporary,      // Path, Code
    StoppedNothingWritten,      // -
    SourcePartitionUnreadable,  // A: the offset, Code
    TemporaryUnwritable,        // Path, Code
    Checking,                   // - (growing too)
    DataNeedsMore,              // A: the shrunk bytes, B: the bytes the data needs
    Shrinking,                  // -
    ShrinkFailed,               // -
    Shrunk,                     // A: the shrunk bytes
    CannotOpenTemporary,        // Path, Code
    CannotWriteShrunk,          // Code
    ShrunkWritten,              // A: the shrunk bytes
    CannotReadBack,             // Code
    ReadBackDiffers,            // A: the offset where they differ
    ReadBackSame,               // -
    // New identities.
    NewSerial,                  // -
    SerialUnwritable,           // Code
    NewUuid,                    // -
    IdNotSupported,             // -
    IdNoNode,                   // Node
    // Growing the last partition.
    GrowNoTable,                // -
    GrowNotSupported,           // -
    GrowNoNode,                 // Node
    GrownNoNode,                // Node
    PartitionKept,              // -
    CannotGrowPartition,        // Table, or Code when the flush failed (Table None)
    AlreadyAtEnd,               // -
    PartitionGrown,             // A: the partition's bytes before, B: after
    FileSystemGrown,            // -
    ResizeMarkCleared,          // -
    GrowFailedTableKept,        // -
    GrowFailedTableLost,        // Table: the rewriter's failure (None when the flush failed)
    TargetNotLarger,            // -
};
// Why a partition of the disk target has no device node.
enum class NodeMissingReason {
    None,
    TableUnreadable,  // the target's table could not be read, Code
    SystemError,      // the system's partitions could not be matched, Code
    NotInTable,       // the table read from the target does not hold it
};
struct NodeMissing {
    NodeMissingReason Reason = NodeMissingReason::None;
    std::uint32_t Code = 0;
};
// Every member has a default, so a step names only the facts its kind uses.
struct FsStep {
    FsStepKind Kind = FsStepKind::Checking;
    int Partition = 0;
    std::string FileSystem{};
    std::int64_t A = 0, B = 0;
    std::uint32_t Code = 0;
    std::string Path{};       // a temporary file, or the folder for them
    TableFailure Table{};
    NodeMissing Node{};
};
// A partition the system had on the disk target that its table does not hold
// there (left by an earlier disk on the same device), deleted before a step used
// the partitions' nodes.
struct PartitionNodeDropped {
    std::string Node;
    std::int64_t Start = 0, Length = 0;  // bytes
};

}  // namespace job_event

using JobEvent = std::variant<job_event::SizeDiffers, job_event::TableOfOtherSectors, job_event::TableUnreadable,
                              job_event::TableNotFitted, job_event::ShrunkEntryFitted, job_event::TableFromBackup,
                              job_event::BackupTableMoved, job_event::NewTableIds, job_event::ToolNotRun,
                              job_event::ToolFailed, job_event::FsStep, job_event::PartitionNodeDropped>;

// How the step an event reports ended.
StepOutcome OutcomeOf(const JobEvent& event);

// Whoever listens to a job on disks: its own events and the engine's, in the
// order they happen.
class JobObserver : public CopyObserver {
public:
    using CopyObserver::Notify;
    virtual void Notify(const JobEvent& event) = 0;
};

}  // namespace platix
