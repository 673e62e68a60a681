// The events a source reports while it reads a block ahead of its turn, kept so
// that they reach the log when the block's turn comes, in the order they came; a
// block that never gets its turn (the job ended before) never shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "copy/copy_events.h"

namespace platix {

class DeferredEvents final : public CopyEvents {
public:
    // Events that do not belong to a block go to `direct` at once.
    explicit DeferredEvents(CopyEvents& direct);

    // Forgets what was kept (the memory stays for the next block).
    void Clear() { kept_.clear(); }
    // Passes what was kept on to `events`, in order.
    void Replay(CopyEvents& events) const;

    void RunStarted() override { direct_.RunStarted(); }
    void TargetIsDisk() override { direct_.TargetIsDisk(); }
    void PairOpened(const std::string& sourceName, const std::string& targetName) override {
        direct_.PairOpened(sourceName, targetName);
    }
    void LockingStarted() override { direct_.LockingStarted(); }
    void SourceLockFailed() override { direct_.SourceLockFailed(); }
    void TargetLockFailed() override { direct_.TargetLockFailed(); }
    void CopyStarted() override { direct_.CopyStarted(); }
    void NothingWritten() override { direct_.NothingWritten(); }
    void DigestChecked(DigestCheck result) override { direct_.DigestChecked(result); }
    void VerifyStarted() override { direct_.VerifyStarted(); }
    void VerifyEnded(std::int64_t firstDifference) override { direct_.VerifyEnded(firstDifference); }
    void VerifyCannotReadBack(std::uint32_t code) override { direct_.VerifyCannotReadBack(code); }
    void TemporaryFileRemoved(const std::string& path) override { direct_.TemporaryFileRemoved(path); }
    void TargetNotRenamed(const std::string& path, std::uint32_t code) override {
        direct_.TargetNotRenamed(path, code);
    }
    void AverageSpeed(const std::string& speedText) override { direct_.AverageSpeed(speedText); }
    void JobEnded(CopyOutcome outcome, std::int64_t position, std::int64_t sector) override {
        direct_.JobEnded(outcome, position, sector);
    }

    void BlockSizeChanged(std::int64_t blockSize) override;
    void SourceSeekFailed(std::int64_t position, std::uint32_t code) override;
    void ReadFailed(std::int64_t position, std::int64_t lba, std::uint32_t code) override;
    void SourceGone() override;
    void SectorsZeroed(std::int64_t position, std::int64_t bytes, std::int64_t sectors) override;
    void ImageSeekFailed(std::uint32_t code) override;
    void ImageEnded() override;
    void ImageDamaged(ImageDamage damage) override;
    void TargetFailed(TargetStep step, std::int64_t position, std::uint32_t code, bool targetIsFile) override;

private:
    enum class Kind {
        BlockSizeChanged, SourceSeekFailed, ReadFailed, SourceGone, SectorsZeroed, ImageSeekFailed, ImageEnded,
        ImageDamaged, TargetFailed
    };
    struct Kept {
        Kind kind;
        std::int64_t a = 0;
        std::int64_t b = 0;
        std::int64_t c = 0;
        std::uint32_t code = 0;
        int detail = 0;
        bool flag = false;
    };
    CopyEvents& direct_;
    std::vector<Kept> kept_;
};

}  // namespace platix
