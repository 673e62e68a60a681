// The event log's texts of the copy engine: every line a copy job logs and the
// messages of a failed open.
#pragma once

#include <cstdint>
#include <string>

#include "base/event_log.h"
#include "copy/copy_events.h"

namespace platix {

// Writes each event as the log's line(s); the block size only in debug mode. The
// sectors replaced by zeros are added up and, when there were any, reported in one
// line before the job's outcome.
class CopyLogTexts final : public CopyEvents {
public:
    explicit CopyLogTexts(EventLog& log) : log_(log) {}

    void RunStarted() override;
    void TargetIsDisk() override;
    void PairOpened(const std::string& sourceName, const std::string& targetName) override;
    void LockingStarted() override;
    void SourceLockFailed() override;
    void TargetLockFailed() override;
    void CopyStarted() override;
    void NothingWritten() override;
    void BlockSizeChanged(std::int64_t blockSize) override;
    void SourceSeekFailed(std::int64_t position, std::uint32_t code) override;
    void ReadFailed(std::int64_t position, std::int64_t lba, std::uint32_t code) override;
    void SourceGone() override;
    void SectorsZeroed(std::int64_t position, std::int64_t bytes, std::int64_t sectors) override;
    void ImageSeekFailed(std::uint32_t code) override;
    void ImageEnded() override;
    void ImageDamaged(ImageDamage damage) override;
    void TargetFailed(TargetStep step, std::int64_t position, std::uint32_t code, bool targetIsFile) override;
    void DigestChecked(DigestCheck result) override;
    void VerifyStarted() override;
    void VerifyEnded(std::int64_t firstDifference) override;
    void VerifyCannotReadBack(std::uint32_t code) override;
    void TemporaryFileRemoved(const std::string& path) override;
    void TargetNotRenamed(const std::string& path, std::uint32_t code) override;
    void AverageSpeed(const std::string& speedText) override;
    void JobEnded(CopyOutcome outcome, std::int64_t position, std::int64_t sector) override;

private:
    EventLog& log_;
    std::int64_t zeroedSectors_ = 0;  // of the job under way
    std::int64_t zeroedBytes_ = 0;
};

// The project's web address, shown in the log's header line.
inline constexpr const char* kProjectAddress = "https://platix.example.org";

// The error box of a failed open: caption and text.
inline constexpr const char* kOpenFailedCaption = "错误";
std::string OpenSourceFailedText(std::uint32_t code);
std::string OpenTargetFailedText(std::uint32_t code);

// The texts of the overwrite question.
inline constexpr const char* kOverwriteTitle = "警告";
inline constexpr const char* kOverwriteInstruction = "目标设备上的所有数据都将被覆盖";
std::string OverwriteQuestion(const std::string& targetName);

// "[文件] " and the path: how a target file is named.
std::string TargetFileName(const std::string& path);

}  // namespace platix
