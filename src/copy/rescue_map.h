// What a job did with each byte of its source: copied, unreadable (zeros on the
// target) or not tried, kept from the job's events and written as a map file in
// GNU ddrescue's mapfile format, so ddrescue and ddrescuelog can read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "copy/copy_events.h"
#include "device/device_io.h"

namespace platix {

struct RescueRange {
    std::int64_t Position = 0;
    std::int64_t Bytes = 0;
};

struct RescueMap {
    std::int64_t SourceBytes = 0;              // the bytes the map covers
    std::vector<RescueRange> Unreadable;       // in ascending order, as reported
    std::int64_t Done = 0;                     // the job went this far (its outcome's offset)
    CopyOutcome Outcome = CopyOutcome::Terminated;
    bool Ended = false;                        // JobEnded came

    std::int64_t UnreadableBytes() const;
};

// The map file's text: a comment header, the current-position line, then one
// "pos size status" line per range in hexadecimal: '+' copied, '-' unreadable, '?'
// not tried (everything after the offset a cancelled or terminated job ended at).
std::string FormatRescueMap(const RescueMap& map);
// Writes the text into an open file from its start. False: the system's error code
// is in LastError().
bool WriteRescueMap(Handle file, const RescueMap& map);

// Passes every event on to `inner` and keeps account of the job in `map`.
class MappingEvents final : public CopyEvents {
public:
    MappingEvents(CopyEvents& inner, RescueMap& map) : inner_(inner), map_(map) {}

    void RunStarted() override { inner_.RunStarted(); }
    void TargetIsDisk() override { inner_.TargetIsDisk(); }
    void PairOpened(const std::string& sourceName, const std::string& targetName) override {
        inner_.PairOpened(sourceName, targetName);
    }
    void LockingStarted() override { inner_.LockingStarted(); }
    void SourceLockFailed() override { inner_.SourceLockFailed(); }
    void TargetLockFailed() override { inner_.TargetLockFailed(); }
    void CopyStarted() override { inner_.CopyStarted(); }
    void NothingWritten() override { inner_.NothingWritten(); }
    void BlockSizeChanged(std::int64_t blockSize) override { inner_.BlockSizeChanged(blockSize); }
    void SourceSeekFailed(std::int64_t position, std::uint32_t code) override {
        inner_.SourceSeekFailed(position, code);
    }
    void ReadFailed(std::int64_t position, std::int64_t lba, std::uint32_t code) override {
        inner_.ReadFailed(position, lba, code);
    }
    void SourceGone() override { inner_.SourceGone(); }
    void SectorsZeroed(std::int64_t position, std::int64_t bytes, std::int64_t sectors) override;
    void ImageSeekFailed(std::uint32_t code) override { inner_.ImageSeekFailed(code); }
    void ImageEnded() override { inner_.ImageEnded(); }
    void ImageDamaged(ImageDamage damage) override { inner_.ImageDamaged(damage); }
    void TargetFailed(TargetStep step, std::int64_t position, std::uint32_t code, bool targetIsFile) override {
        inner_.TargetFailed(step, position, code, targetIsFile);
    }
    void DigestChecked(DigestCheck result) override { inner_.DigestChecked(result); }
    void VerifyStarted() override { inner_.VerifyStarted(); }
    void VerifyEnded(std::int64_t firstDifference) override { inner_.VerifyEnded(firstDifference); }
    void VerifyCannotReadBack(std::uint32_t code) override { inner_.VerifyCannotReadBack(code); }
    void TemporaryFileRemoved(const std::string& path) override { inner_.TemporaryFileRemoved(path); }
    void TargetNotRenamed(const std::string& path, std::uint32_t code) override {
        inner_.TargetNotRenamed(path, code);
    }
    void AverageSpeed(const std::string& speedText) override { inner_.AverageSpeed(speedText); }
    void JobEnded(CopyOutcome outcome, std::int64_t position, std::int64_t sector) override;

private:
    CopyEvents& inner_;
    RescueMap& map_;
};

}  // namespace platix
