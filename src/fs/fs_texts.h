// Every text the file-system room gives, in one place: the readers and the disk
// map say what they found with reasons and numbers, these make the words.
#pragma once

#include <string>

#include "fs/disk_usage.h"
#include "fs/file_system.h"
#include "fs/file_system_map.h"

namespace platix::fs_texts {

// Why a partition is copied whole: "ext 文件系统标记有错误"; "" for None.
std::string WholeWhyText(const WholeWhy& why);

// "分区 2: ext4, 1 GB, 已用 208 MB"; a partition copied in full says so, with its reason
// ("分区 3: LUKS2 加密, 1 GB, 全部复制" for an encrypted one).
std::string PartitionUsageLine(const PartitionUsage& p);

// Why nothing could be known of a disk's use: "没有可读的分区表".
std::string UsageUnknownText(const UsageUnknownWhy& why);

// The titles of the kinds that can take a step, as a list: "ext2/3/4 和 NTFS".
std::string KindsThatCan(bool (FileSystem::*can)() const);

}  // namespace platix::fs_texts
