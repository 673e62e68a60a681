// Every text the job on real disks puts into the event log or a question, in one
// place.
#include "job/job_texts.h"

#include "device/error_text.h"
#include "job/target_fs_texts.h"
#include "table/table_texts.h"

namespace platix {
namespace {

// "目标比源大 X" or "目标比源小 X": how a size difference opens a line.
std::string SizeDifference(std::int64_t sourceBytes, std::int64_t targetBytes) {
    // Equal sizes would read as "smaller by 0", so SizeDifferenceText sorts them out before
    // calling. The amount is positive either way: a source of 500 and a target of 480 give
    // "smaller" and 20.
    const bool larger = targetBytes > sourceBytes;
    return std::string(larger ? "目标比源大 " : "目标比源小 ") +
           FormatSize(larger ? targetBytes - sourceBytes : sourceBytes - targetBytes);
}

// Ends in a colon and a space: the caller adds the consequence, "cannot be read" once the table is
// written (TableOfOtherSectors) or "will not be readable" before the copy (OtherSectorSizeText).
std::string SectorsDiffer(std::int64_t tableSize, std::int64_t diskSize) {
    return "源的分区表按 " + std::to_string(tableSize) + " 字节的扇区记录分区的位置, 目标磁盘的扇区为 " +
           std::to_string(diskSize) + " 字节: ";
}

// The visitor for std::visit, with one overload per alternative of JobEvent. An event type added
// to the variant needs an overload here too, or JobEventText does not compile.
struct EventText {
    std::string operator()(const job_event::SizeDiffers& e) const { return SizeNoteText(e) + "."; }
    std::string operator()(const job_event::TableOfOtherSectors& e) const {
        return SectorsDiffer(e.TableSectorSize, e.DiskSectorSize) + "目标上的分区表无法读取.";
    }
    std::string operator()(const job_event::TableUnreadable& e) const {
        return "无法读取目标的分区表: " + table_texts::FailureText(e.Why);
    }
    std::string operator()(const job_event::TableNotFitted& e) const {
        // Fault None means the rewriter itself succeeded and the flush failed, so the system's
        // code is the reason to show.
        return "无法调整目标的分区表: " + (e.Why.Fault == TableFault::None ? ErrorText(e.Code) : table_texts::FailureText(e.Why));
    }
    std::string operator()(const job_event::ShrunkEntryFitted& e) const {
        return target_fs_texts::PartitionTitle(e.Partition, e.FileSystem) + ": 分区表项已调整, 分区结束于扇区 " + std::to_string(e.LastSector) + ".";
    }
    std::string operator()(const job_event::TableFromBackup&) const {
        return "源的主 GPT 已损坏: 目标的 GPT 由备份 GPT 重建.";
    }
    std::string operator()(const job_event::BackupTableMoved& e) const {
        return SizeDifference(e.SourceBytes, e.TargetBytes) + ": 备份 GPT 已移到磁盘末尾.";
    }
    std::string operator()(const job_event::NewTableIds& e) const {
        return e.Table == TableKind::Gpt ? "目标已获得新的磁盘 GUID 和分区 GUID." : "目标已获得新的磁盘签名.";
    }
    std::string operator()(const job_event::ToolNotRun& e) const {
        return target_fs_texts::PartitionTitle(e.Partition, e.FileSystem) + ": 无法运行 " + e.Tool + ": " + ErrorText(e.Code);
    }
    std::string operator()(const job_event::ToolFailed& e) const {
        return target_fs_texts::PartitionTitle(e.Partition, e.FileSystem) + ": " + e.Tool + " 失败 (退出码 " + std::to_string(e.Status) + "): " + e.LastLine;
    }
    std::string operator()(const job_event::FsStep& e) const { return target_fs_texts::FsStepText(e); }
    std::string operator()(const job_event::PartitionNodeDropped& e) const {
        return "已删除系统中残留的分区 " + e.Node + " (起始 " + FormatThousands(e.Start) + " 字节, 长度 " +
               FormatThousands(e.Length) + " 字节): 目标的分区表中没有这样的分区.";
    }
};

}  // namespace

std::string JobEventText(const JobEvent& event) { return std::visit(EventText{}, event); }

void JobLogTexts::Notify(const JobEvent& event) {
    // A dropped partition node is the job's housekeeping: shown with --debug only.
    if (std::holds_alternative<job_event::PartitionNodeDropped>(event) && !log_.DebugMode) return;
    LogLine(log_, JobEventText(event));
}

// A GPT has something to tell for either direction, since its backup copy moves. An MBR has on a
// smaller disk, or on a larger one when the last partition grows. What remains, such as a larger
// MBR disk without `grow`, returns empty and drops the opening already built.
std::string SizeDifferenceText(std::int64_t sourceBytes, std::int64_t targetBytes, TableKind table, bool grow) {
    if (sourceBytes == targetBytes || targetBytes <= 0) return {};
    const bool larger = targetBytes > sourceBytes;
    std::string text = SizeDifference(sourceBytes, targetBytes) + ": ";
    // Growing needs a larger target and a table whose entry can be extended; on a smaller disk
    // `grow` has no effect on the text.
    const bool grows = larger && grow && table != TableKind::None;
    if (table == TableKind::Gpt)
        text += grows ? "备份 GPT 将移到磁盘末尾, 最后一个分区将扩展到磁盘末尾" : "备份 GPT 将移到磁盘末尾";
    else if (table == TableKind::Mbr && !larger)
        text += "源末尾不属于任何分区的部分不写入目标";
    else if (grows)
        text += "最后一个分区将扩展到磁盘末尾";
    else
        return {};
    return text;
}

std::string SizeNoteText(const job_event::SizeDiffers& sizes) {
    std::string note = SizeDifferenceText(sizes.SourceBytes, sizes.TargetBytes, sizes.Table, sizes.Grow);
    // The shrink is a clause added to an existing sentence, so an empty note stays empty. It is
    // worded as a condition because the sizes alone do not tell whether the last partition fits.
    if (!note.empty() && sizes.Shrink && sizes.TargetBytes < sizes.SourceBytes)
        note += ", 最后一个分区放不下时将收缩它的文件系统";
    return note;
}

std::string OtherSectorSizeText(std::int64_t tableSectorSize, std::int64_t diskSectorSize) {
    return SectorsDiffer(tableSectorSize, diskSectorSize) + "复制到目标上的分区表将无法读取.";
}

}  // namespace platix
