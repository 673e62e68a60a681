// The texts of the job on real disks: its steps on the target as the event log's
// lines, and what the overwrite question and the checks of a pair say of a disk
// target of another size or sector size. Every sentence of src/job is made here.
#pragma once

#include <cstdint>
#include <string>

#include "base/event_log.h"
#include "copy/copy_events.h"
#include "job/job_events.h"
#include "table/disk_table.h"

namespace platix {

// The log's line of a job event.
std::string JobEventText(const JobEvent& event);

// Writes each job event as the log's line; the engine's events go on to `engine`
// (the engine's texts, or an observer in front of them), so both keep their order.
class JobLogTexts final : public JobObserver {
public:
    JobLogTexts(EventLog& log, CopyObserver& engine) : log_(log), engine_(engine) {}

    void Notify(const CopyEvent& event) override { engine_.Notify(event); }
    void Notify(const JobEvent& event) override;

private:
    EventLog& log_;
    CopyObserver& engine_;
};

// What the overwrite question and the log say about a target disk of another
// size; empty when the sizes are the same or there is nothing to say.
std::string SizeDifferenceText(std::int64_t sourceBytes, std::int64_t targetBytes, TableKind table, bool grow);
// The same with the shrink a job may do (the overwrite question's note).
std::string SizeNoteText(const job_event::SizeDiffers& sizes);

// Why a disk of `diskSectorSize`-byte sectors cannot take a table written for
// `tableSectorSize`-byte sectors.
std::string OtherSectorSizeText(std::int64_t tableSectorSize, std::int64_t diskSectorSize);

}  // namespace platix
