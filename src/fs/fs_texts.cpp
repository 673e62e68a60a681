/*
 * Turns the reasons, numbers and sizes found by the readers into Chinese text. PartitionUsageLine
 * builds on WholeWhyText, placing its words in brackets or, for an encrypted partition, where the
 * file system's name would stand. KindsThatCan asks the table of supported kinds instead of
 * keeping a list of its own. The functions hold no state and change none of their arguments.
 */
#include "fs/fs_texts.h"

#include <vector>

#include "device/error_text.h"
#include "fs/file_systems.h"

namespace platix::fs_texts {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new reason without words. Reasons that print Detail or Number need the mapper to have filled
// them, or the sentence ends short or names 0.
std::string WholeWhyText(const WholeWhy& why) {
    switch (why.Reason) {
    case WholeReason::None: return {};
    case WholeReason::MountedWritable: return "分区已挂载为可写, 所用空间随时在变";
    case WholeReason::UnknownFileSystem: return "文件系统未知";
    case WholeReason::FreeSpaceNotRead: return "不读取 " + why.Detail + " 的空闲空间";
    case WholeReason::ExtCannotOpen: return "ext 文件系统无法打开: " + why.Detail;
    case WholeReason::ExtJournalNotReplayed: return "ext 文件系统的日志未回放 (正在使用或未正常卸载)";
    case WholeReason::ExtMarkedWithErrors: return "ext 文件系统标记有错误";
    case WholeReason::ExtNotCleanlyUnmounted: return "ext 文件系统未正常卸载";
    case WholeReason::ExtBitmapUnreadable: return "ext 块位图读取失败: " + why.Detail;
    case WholeReason::ExtGroupCountWrong: return "块组 " + std::to_string(why.Number) + " 的空闲块计数与位图不符";
    case WholeReason::NtfsCannotOpen: return "NTFS 无法打开";
    case WholeReason::NtfsVolumeCannotOpen: return "NTFS 卷无法打开: " + why.Detail;
    case WholeReason::NtfsDirty: return "NTFS 卷标记为需要检查 (dirty)";
    case WholeReason::NtfsHibernated: return "NTFS 卷处于休眠或快速启动状态";
    case WholeReason::NtfsBitmapUnreadable: return "NTFS 簇位图读取失败";
    case WholeReason::FatBootSectorInvalid: return "FAT 引导扇区无效";
    case WholeReason::FatTableUnreadable: return "FAT 表读取失败";
    case WholeReason::SwapUnreadable: return "交换分区读取失败";
    case WholeReason::SwapHeaderInvalid: return "交换分区头无效";
    case WholeReason::ExfatBootSectorInvalid: return "exFAT 引导扇区无效";
    case WholeReason::ExfatNotCleanlyUnmounted: return "exFAT 文件系统未正常卸载";
    case WholeReason::ExfatUnreadable: return "exFAT 文件系统读取失败";
    case WholeReason::ExfatChainBroken:
        return "exFAT 文件系统已损坏: 簇 " + std::to_string(why.Number) + " 起的簇链无效";
    case WholeReason::ExfatNoBitmap: return "exFAT 文件系统已损坏: 根目录中没有分配位图";
    case WholeReason::ExfatNoUpcaseTable: return "exFAT 文件系统已损坏: 根目录中没有大写表";
    case WholeReason::ExfatBitmapInvalid: return "exFAT 文件系统已损坏: 分配位图的大小或位置无效";
    case WholeReason::ExfatUpcaseInvalid: return "exFAT 文件系统已损坏: 大写表的大小或位置无效";
    case WholeReason::Encrypted: return why.Detail + " 加密";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::string PartitionUsageLine(const PartitionUsage& p) {
    std::string line = "分区 " + std::to_string(p.Number) + ": " + (p.FileSystem.empty() ? "未知" : p.FileSystem) +
                       ", " + FormatSize(p.Length);
    // UsedBytes is printed only here; a partition copied in full shows its length and no used
    // size.
    if (!p.CopiedInFull) return line + ", 已用 " + FormatSize(p.UsedBytes);
    // An encrypted partition is named by its encryption, which is also the reason.
    if (p.Why.Reason == WholeReason::Encrypted)
        return "分区 " + std::to_string(p.Number) + ": " + WholeWhyText(p.Why) + ", " + FormatSize(p.Length) +
               ", 全部复制";
    line += ", 全部复制";
    // A reason of None gives an empty text, and then the brackets are left out too.
    if (const std::string why = WholeWhyText(p.Why); !why.empty()) line += " (" + why + ")";
    return line;
}

// Code matters only for TableUnreadable and Partition only for TableOverlaps.
std::string UsageUnknownText(const UsageUnknownWhy& why) {
    switch (why.Reason) {
    case UsageUnknownReason::None: return {};
    case UsageUnknownReason::NoTable: return "没有可读的分区表";
    case UsageUnknownReason::TableUnreadable: return "分区表读取失败: " + ErrorText(why.Code);
    case UsageUnknownReason::TableOverlaps:
        return "分区表有误: 分区 " + std::to_string(why.Partition) + " 与磁盘或其他分区重叠";
    }
    return {};
}

// Takes a member such as &FileSystem::CanShrink; the call through the pointer is still virtual, so
// each kind's override answers. Titles keep the table's order.
std::string KindsThatCan(bool (FileSystem::*can)() const) {
    std::vector<std::string_view> titles;
    for (const FileSystem* fs : SupportedFileSystems())
        if ((fs->*can)()) titles.push_back(fs->Title());
    std::string list;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // The last title is joined by the word for "and", earlier ones by a comma: A, B and C
        // become "A、B 和 C". One title stands alone, and none gives an empty list.
        if (i > 0) list += i + 1 == titles.size() ? " 和 " : "、";
        list += titles[i];
    }
    return list;
}

}  // namespace platix::fs_texts
