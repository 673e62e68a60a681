// A disk target of another size than its source: what its partition table needs,
// what the overwrite question says about it, and the table rewritten for the
// target after the copy (the backup GPT at its end, the edits asked for).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "catalogue/drive_table.h"
#include "copy/copy_endpoint.h"
#include "job/job_events.h"
#include "job/job_session.h"
#include "table/disk_table.h"

namespace platix {

struct ShrunkPartition;

// The partition table of what a source holds (a disk, a raw image, the disk of a
// compressed image), read through its path. Kind None when it holds none this
// code knows or cannot be read.
DiskTable ReadSourceTable(EndpointKind kind, const std::string& path, std::uint32_t sectorSize, std::int64_t bytes);

// The bytes the partition table and partitions of a source entry reach (a GPT's
// backup copy included); 0 when it holds no table this code reads. `beforeLast`,
// when given, gets what remains of that with the last partition shrunk to nothing.
std::int64_t PartitionedBytes(const TDeviceTable& source, std::int64_t* beforeLast = nullptr);

// The sector size the source's partition table was written for: a disk's or a
// compressed image's own; for a raw image the one its GPT is found at (512 or
// 4096). 0 when the source holds no table this code reads, or a raw image's MBR,
// which does not say.
std::uint32_t SourceTableSectorSize(const TDeviceTable& source);

// Why a disk target cannot take the source's partition table: it counts in sectors,
// so on a disk of another sector size every partition would lie elsewhere and the
// table would not be found at all. Empty when the target takes it.
std::string OtherSectorSizeText(const TDeviceTable& source, const TDeviceTable& target);

// What a session's disk target of another size than its source means for the
// job; nullopt when the target is no disk or of the same size.
std::optional<job_event::SizeDiffers> TargetSizeDifference(const JobSession& session);
// What the overwrite question and the log say about it (SizeNoteText); empty when
// there is nothing to say.
std::string TargetSizeNote(const JobSession& session);

// After a copy onto a disk: the table copied there is fitted to the disk's size
// and given the edits of the session (the grown partition waits for its file
// system, FitTargetFileSystems; a shrunk last partition's entry ends with it).
// Reports each step; false after a reported failure (the job then ends
// terminated).
bool FitTargetTable(JobObserver& events, const JobSession& session, const ShrunkPartition* shrunk);

}  // namespace platix
