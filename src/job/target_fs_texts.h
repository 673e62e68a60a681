// Every text of the file-system steps on a target disk (the shrunk last partition,
// the grown last partition, new identities), in one place: each step's facts
// (job_event::FsStep) as its line in the log.
#pragma once

#include <string>

#include "job/job_events.h"

namespace platix::target_fs_texts {

// "分区 2 (ext4)"; "分区 2 (未知)" when its file system is not known.
std::string PartitionTitle(int number, const std::string& fileSystem);

// Why a partition of the target has no node; "" for NodeMissingReason::None.
std::string NodeMissingText(const job_event::NodeMissing& node);

// The log's line for a step of a file system's.
std::string FsStepText(const job_event::FsStep& step);

}  // namespace platix::target_fs_texts
