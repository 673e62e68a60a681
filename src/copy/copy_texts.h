// The event log's texts of the copy engine: every line a copy job logs and the
// messages of a failed open.
#pragma once

#include <cstdint>
#include <string>

#include "base/event_log.h"
#include "copy/copy_events.h"
#include "copy/rescue_map.h"

namespace platix {

// Writes each event as the log's line(s); the block size only in debug mode. The
// sectors replaced by zeros are added up and, when there were any, reported in one
// line before the job's outcome.
class CopyLogTexts final : public CopyObserver {
public:
    explicit CopyLogTexts(EventLog& log) : log_(log) {}

    void Notify(const CopyEvent& event) override;

    // One overload per event; Notify picks the one that fits.
    void operator()(const copy_event::RunStarted&);
    void operator()(const copy_event::TargetIsDisk&);
    void operator()(const copy_event::PairOpened& e);
    void operator()(const copy_event::LockingStarted&);
    void operator()(const copy_event::SourceLockFailed&);
    void operator()(const copy_event::TargetLockFailed&);
    void operator()(const copy_event::CopyStarted&);
    void operator()(const copy_event::PartitionUsage& e);
    void operator()(const copy_event::UsedBlocksOnly& e);
    void operator()(const copy_event::UsageUnknown& e);
    void operator()(const copy_event::UsedMapDamaged&);
    void operator()(const copy_event::NothingWritten&);
    void operator()(const copy_event::BlockSizeChanged& e);
    void operator()(const copy_event::SourceSeekFailed& e);
    void operator()(const copy_event::ReadFailed& e);
    void operator()(const copy_event::SourceGone&);
    void operator()(const copy_event::SectorsZeroed& e);
    void operator()(const copy_event::AreaMarked&) {}
    void operator()(const copy_event::RescuePassStarted& e);
    void operator()(const copy_event::RescuePassEnded& e);
    void operator()(const copy_event::RescueLimitReached& e);
    void operator()(const copy_event::AreaGivenUp& e);
    void operator()(const copy_event::ResumedFromMap& e);
    void operator()(const copy_event::ImageSeekFailed& e);
    void operator()(const copy_event::ImageEnded&);
    void operator()(const copy_event::ImageDamaged& e);
    void operator()(const copy_event::RecordDamaged& e);
    void operator()(const copy_event::RecordIndexDamaged&);
    void operator()(const copy_event::DamageFound& e);
    void operator()(const copy_event::TargetFailed& e);
    void operator()(const copy_event::DigestChecked& e);
    void operator()(const copy_event::VerifyStarted&);
    void operator()(const copy_event::VerifyEnded& e);
    void operator()(const copy_event::VerifyStopped&);
    void operator()(const copy_event::VerifyCannotReadBack& e);
    void operator()(const copy_event::TemporaryFileRemoved& e);
    void operator()(const copy_event::TargetNotRenamed& e);
    void operator()(const copy_event::AverageSpeed& e);
    void operator()(const copy_event::JobEnded& e);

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
// `sizeNote`: what a target of another size than the source means, worded by the job.
std::string OverwriteQuestion(const std::string& targetName, const std::string& sizeNote = {});

// "[文件] " and the path: how a target file is named.
std::string TargetFileName(const std::string& path);

// The time-left label: "剩余 12:05" for `remaining` "12:05".
std::string TimeLeftLabel(const std::string& remaining);

// What is wrong with a rescue map file, and on which line; "" for None.
std::string RescueMapFaultText(const RescueMapFault& fault);

}  // namespace platix
