// What the copy engine reports while it prepares and runs a job. The engine only
// says what happened; CopyLogTexts (copy_texts.h) turns it into the event log's
// lines, and another observer (a test, a digest, a map of bad blocks) can listen
// the same way. Every call comes on the thread that runs the job.
#pragma once

#include <cstdint>
#include <string>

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
};

// What the digest stored in a compressed image said of the data read from it.
enum class DigestCheck {
    Matches,         // the data is what was imaged
    ImageDamaged,    // it differs, and nothing was written: the image is damaged
    WrittenDiffers,  // it differs, and it was written to the target
    NotStored,       // the image carries no digest: only its structure was checked
};

class CopyEvents {
public:
    virtual ~CopyEvents() = default;

    // Preparing the run and a job.
    virtual void RunStarted() = 0;
    virtual void TargetIsDisk() = 0;  // its data will be overwritten
    virtual void PairOpened(const std::string& sourceName, const std::string& targetName) = 0;
    virtual void LockingStarted() = 0;
    virtual void SourceLockFailed() = 0;
    virtual void TargetLockFailed() = 0;
    virtual void CopyStarted() = 0;
    virtual void NothingWritten() = 0;  // a read test: the target receives no blocks

    // Blocks.
    virtual void BlockSizeChanged(std::int64_t blockSize) = 0;
    virtual void SourceSeekFailed(std::int64_t position, std::uint32_t code) = 0;
    // `position`: where the failed read starts (a block, or the first sector of a run
    // that stays unreadable); `lba`: its sector, remainder dropped.
    virtual void ReadFailed(std::int64_t position, std::int64_t lba, std::uint32_t code) = 0;
    virtual void SourceGone() = 0;
    // A run of unreadable sectors that the block at its offset carries as zeros:
    // `bytes` long, `sectors` sectors (the last can be cut short by the end of a raw
    // file). Reported when that block has been read, after the run's read-error line.
    // Observers that keep no account of losses need not listen.
    virtual void SectorsZeroed(std::int64_t /*position*/, std::int64_t /*bytes*/, std::int64_t /*sectors*/) {}
    virtual void ImageSeekFailed(std::uint32_t code) = 0;  // skipping a compressed source's header
    virtual void ImageEnded() = 0;                         // a compressed source ends before its size
    virtual void ImageDamaged(ImageDamage damage) = 0;
    // `position`: the block's offset (ImageStart: none). `targetIsFile` adds the
    // hint about free space.
    virtual void TargetFailed(TargetStep step, std::int64_t position, std::uint32_t code, bool targetIsFile) = 0;

    virtual void DigestChecked(DigestCheck result) = 0;

    // Reading the target back after the job and comparing it with what was written.
    virtual void VerifyStarted() = 0;
    // `firstDifference`: offset of the first block that differs; -1 for none.
    virtual void VerifyEnded(std::int64_t firstDifference) = 0;
    // The target's cached data could not be dropped, so it cannot be read back.
    virtual void VerifyCannotReadBack(std::uint32_t code) = 0;

    // A file target is written under a temporary name that it loses when the job
    // ends done; otherwise the temporary file is removed.
    virtual void TemporaryFileRemoved(const std::string& path) = 0;
    virtual void TargetNotRenamed(const std::string& path, std::uint32_t code) = 0;

    // The end of a job: the average speed, then the outcome at the offset after the
    // last complete block (`sector`: that offset in source sectors, rounded).
    virtual void AverageSpeed(const std::string& speedText) = 0;
    virtual void JobEnded(CopyOutcome outcome, std::int64_t position, std::int64_t sector) = 0;
};

}  // namespace platix
