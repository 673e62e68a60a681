// What the copy engine reports while it prepares and runs a job, as values. The
// engine only says what happened; CopyLogTexts (copy_texts.h) turns each event into
// the event log's lines, and another observer (a test, a map of bad blocks) can
// listen the same way. Every event comes on the thread that runs the job.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "copy/copy_speed.h"
#include "copy/rescue_areas.h"

namespace platix {

enum class CopyOutcome { Done, Cancelled, Terminated };

// The step at which writing the target failed.
enum class TargetStep {
    ImageStart,  // rewinding, emptying or writing the header of a compressed image
    Seek,        // positioning a raw target at the block's offset
    Write,       // writing a block or a record
    Flush,       // getting the written data onto the device at the end
};

// How a compressed source turned out to be damaged.
enum class ImageDamage {
    PayloadCut,       // the file ends inside a record
    BadPayload,       // a compressed block does not decode to 1 to MaxBlockSize bytes
    BadRecordHeader,  // unknown marker, impossible length, or records past the announced size
    RecordsCut,       // a check goes on: the file ends before the records reach the announced size
    StreamCut,        // a stream ends (its writer is gone) before the image or data it announced
    StreamTrailer,    // a streamed image's trailer is missing, damaged, or not where the stream ends
    StreamTooLong,    // raw data from a stream goes on past the size the user gave
};

// What is wrong with one damaged record of a compressed source.
enum class RecordFault {
    DoesNotDecode,  // its header or payload is damaged: it gives no block, or not all of it
    WrongBytes,     // it decodes, but not to the bytes its record index digests
};

// What the digest stored in a compressed image said of the data read from it.
enum class DigestCheck {
    Matches,         // the data is what was imaged
    ImageDamaged,    // it differs, and nothing was written: the image is damaged
    WrittenDiffers,  // it differs, and it was written to the target
    NotStored,       // the image carries no digest: only its structure was checked
};

// The passes of a rescue after the copy pass (rescue_passes.h).
enum class RescuePass { Retry, Trim, Scrape };
// What ended a rescue early.
enum class RescueLimit { ReadErrors, Time };

namespace copy_event {

// Preparing the run and a job.
struct RunStarted {};
struct TargetIsDisk {};  // its data will be overwritten
struct PairOpened {
    std::string SourceName;
    std::string TargetName;
};
struct LockingStarted {};
// A volume of the disk could not be locked; Volume is its mount point (drive
// letter), empty when its handle could not even be opened.
struct SourceLockFailed {
    std::string Volume;
};
struct TargetLockFailed {
    std::string Volume;
};
struct CopyStarted {};
// A used-blocks job of a disk: one line per partition, as the map describes it.
struct PartitionUsage {
    std::string Line;
};
// ... and what the job reads of the disk.
struct UsedBlocksOnly {
    std::int64_t UsedBytes = 0;
    std::int64_t TotalBytes = 0;
};
// No map of the disk's used space could be made: the job copies every sector.
struct UsageUnknown {
    std::string Why;
};
// A compressed source names a used map that does not hold: every zero run is written.
struct UsedMapDamaged {};
struct NothingWritten {};  // a read test: the target receives no blocks

// Blocks.
struct BlockSizeChanged {
    std::int64_t BlockSize = 0;
};
struct SourceSeekFailed {
    std::int64_t Position = 0;
    std::uint32_t Code = 0;
};
// `Position`: where the failed read starts (a block, or the first sector of a run
// that stays unreadable); `Lba`: its sector, remainder dropped.
struct ReadFailed {
    std::int64_t Position = 0;
    std::int64_t Lba = 0;
    std::uint32_t Code = 0;
};
struct SourceGone {};
// A run of unreadable sectors that the block at its offset carries as zeros:
// `Bytes` long, `Sectors` sectors (the last can be cut short by the end of a raw
// file). Reported when that block has been read, after the run's read-error line.
struct SectorsZeroed {
    std::int64_t Position = 0;
    std::int64_t Bytes = 0;
    std::int64_t Sectors = 0;
};
// What a rescue now knows of [Position, Position + Bytes); `Code`: a bad sector's error.
struct AreaMarked {
    std::int64_t Position = 0;
    std::int64_t Bytes = 0;
    AreaStatus Status = AreaStatus::Finished;
    std::uint32_t Code = 0;
};
// A pass after the copy pass begins (`Pass` counts from 2) over `Bytes` bytes.
struct RescuePassStarted {
    int Pass = 2;
    RescuePass Kind = RescuePass::Retry;
    std::int64_t Bytes = 0;
};
// ... and ends, with the bytes copied and found bad so far.
struct RescuePassEnded {
    int Pass = 2;
    std::int64_t RescuedBytes = 0;
    std::int64_t BadBytes = 0;
};
// A limit ends the retries: `Value` is its read count or milliseconds.
struct RescueLimitReached {
    RescueLimit Limit = RescueLimit::ReadErrors;
    std::int64_t Value = 0;
};
// An area left as it is when the rescue ended: not read again. `Status`: what all
// of it is, or Untouched when its parts differ.
struct AreaGivenUp {
    std::int64_t Position = 0;
    std::int64_t Bytes = 0;
    AreaStatus Status = AreaStatus::NonTried;
};
// A job goes on from an earlier job's map: only what is not finished is read.
struct ResumedFromMap {
    std::int64_t FinishedBytes = 0;
    std::int64_t LeftBytes = 0;
};
struct ImageSeekFailed {  // skipping a compressed source's header
    std::uint32_t Code = 0;
};
struct ImageEnded {};  // a compressed source ends before its size
struct ImageDamaged {
    ImageDamage Damage = ImageDamage::BadRecordHeader;
};
// A job that goes on past damage (a check, a restore that ignores it) names each
// damaged record by the source range its block covers. `Salvaged`: the block was
// written as what could be restored of it (zeros where nothing could).
struct RecordDamaged {
    std::int64_t Position = 0;
    std::int64_t Lba = 0;
    std::int64_t Bytes = 0;
    RecordFault Fault = RecordFault::DoesNotDecode;
    bool Salvaged = false;
};
// The image's own record index is damaged: one was built from the record headers.
struct RecordIndexDamaged {};
// A check that went on to the end found `Records` damaged records, `Bytes` in all.
struct DamageFound {
    std::int64_t Records = 0;
    std::int64_t Bytes = 0;
};
// `Position`: the block's offset (ImageStart: none). `TargetIsFile` adds the hint
// about free space.
struct TargetFailed {
    TargetStep Step = TargetStep::Write;
    std::int64_t Position = 0;
    std::uint32_t Code = 0;
    bool TargetIsFile = false;
};

struct DigestChecked {
    DigestCheck Result = DigestCheck::NotStored;
};

// Reading the target back after the job and comparing it with what was written.
struct VerifyStarted {};
// `FirstDifference`: offset of the first block that differs; -1 for none.
struct VerifyEnded {
    std::int64_t FirstDifference = -1;
};
// A Stop came before the read-back was through: the target holds every block, but
// is not verified.
struct VerifyStopped {};
// The target's cached data could not be dropped, so it cannot be read back.
struct VerifyCannotReadBack {
    std::uint32_t Code = 0;
};

// A file target is written under a temporary name that it loses when the job ends
// done; otherwise the temporary file is removed.
struct TemporaryFileRemoved {
    std::string Path;
};
struct TargetNotRenamed {
    std::string Path;
    std::uint32_t Code = 0;
};

// The end of a job: the average speed (of the last job that measured one when this
// one did not), then the outcome at the offset after the last complete block
// (`Sector`: that offset in source sectors, rounded).
struct AverageSpeed {
    CopySpeed Speed;
};
// The partition table or a file system of a disk target adapted after the copy
// (its size, a grown partition, new identities); `Failed`: that step failed.
struct TargetAdapted {
    std::string Line;
    bool Failed = false;
};
// A partition the system had on the disk target that its table does not hold
// there (left by an earlier disk on the same device), deleted before a step used
// the partitions' nodes.
struct PartitionNodeDropped {
    std::string Node;
    std::int64_t Start = 0, Length = 0;  // bytes
};
struct JobEnded {
    CopyOutcome Outcome = CopyOutcome::Terminated;
    std::int64_t Position = 0;
    std::int64_t Sector = 0;
};

}  // namespace copy_event

using CopyEvent =
    std::variant<copy_event::RunStarted, copy_event::TargetIsDisk, copy_event::PairOpened, copy_event::LockingStarted,
                 copy_event::SourceLockFailed, copy_event::TargetLockFailed, copy_event::CopyStarted,
                 copy_event::PartitionUsage, copy_event::UsedBlocksOnly, copy_event::UsageUnknown,
                 copy_event::UsedMapDamaged, copy_event::NothingWritten, copy_event::BlockSizeChanged, copy_event::SourceSeekFailed,
                 copy_event::ReadFailed, copy_event::SourceGone, copy_event::SectorsZeroed,
                 copy_event::AreaMarked, copy_event::RescuePassStarted, copy_event::RescuePassEnded,
                 copy_event::RescueLimitReached, copy_event::AreaGivenUp, copy_event::ResumedFromMap,
                 copy_event::ImageSeekFailed, copy_event::ImageEnded, copy_event::ImageDamaged,
                 copy_event::RecordDamaged, copy_event::RecordIndexDamaged, copy_event::DamageFound,
                 copy_event::TargetFailed, copy_event::DigestChecked, copy_event::VerifyStarted,
                 copy_event::VerifyEnded, copy_event::VerifyStopped, copy_event::VerifyCannotReadBack, copy_event::TemporaryFileRemoved,
                 copy_event::TargetNotRenamed, copy_event::AverageSpeed, copy_event::TargetAdapted,
                 copy_event::PartitionNodeDropped, copy_event::JobEnded>;

// Whoever listens to a job.
class CopyObserver {
public:
    virtual ~CopyObserver() = default;
    virtual void Notify(const CopyEvent& event) = 0;
};

}  // namespace platix
