/*
 * Turns the facts of a file-system step into one line of Chinese log text. FsStepText works out
 * the partition's title, the table reason and the node reason, then its switch hands them, with
 * the step's path, code and numbers, to one small text function per kind. What A and B mean
 * depends on the kind, so the code that fills an FsStep and the case that reads it must agree. No
 * state is kept between calls.
 */
#include "job/target_fs_texts.h"

#include "device/error_text.h"
#include "fs/file_system.h"
#include "fs/fs_texts.h"
#include "table/table_texts.h"

namespace platix::target_fs_texts {
namespace {

// Shared opening of the three shrink messages that name no partition. It ends in a colon and a
// space because the reason is appended directly.
const char kCannotShrinkLast[] = "无法收缩最后一个分区: ";

// The number alone, for sentences that read on after it, as in "无法收缩分区 3: ..."; Title adds the
// file system in brackets.
std::string PartitionNumber(int number) { return "分区 " + std::to_string(number); }

std::string Title(int number, const std::string& fileSystem) {
    return PartitionNumber(number) + " (" + (fileSystem.empty() ? "未知" : fileSystem) + ")";
}

// One operand must be a std::string, since two character arrays cannot be joined with +.
std::string ShrinkFromStream() { return kCannotShrinkLast + std::string("来自管道的源只能按顺序读一次."); }

std::string ShrinkTableUnreadable(const std::string& why) {
    // With no reason the sentence is closed by a full stop; with one, the reason follows a colon
    // and nothing is added after it.
    return kCannotShrinkLast + std::string("无法读取源的分区表") + (why.empty() ? std::string(".") : ": " + why);
}

std::string ShrinkNoTable() { return kCannotShrinkLast + std::string("源没有可读的分区表."); }

std::string NoShrinkNeeded() { return "每个分区都在目标之内: 无需收缩."; }

// Takes the bare number and not the title: an extended partition is a container for logical ones
// and has no file system of its own to name.
std::string CannotShrinkExtended(int number) {
    return "无法收缩" + PartitionNumber(number) + ": 它是扩展分区, 不支持收缩.";
}

// Here needed is what the table and the partitions before this one take up, not what this
// partition needs. Both sizes are in bytes.
std::string CannotShrinkNoRoom(int number, std::int64_t needed, std::int64_t targetBytes) {
    return "无法收缩" + PartitionNumber(number) + ": 它前面的分区和分区表已需要至少 " + FormatSize(needed) +
           ", 目标只有 " + FormatSize(targetBytes) + ".";
}

std::string CannotShrinkUnreadable(int number, std::uint32_t code) {
    return "无法收缩" + PartitionNumber(number) + ": 无法读取源的分区: " + ErrorText(code);
}

std::string ShrinkNotSupported(const std::string& name) {
    // The supported kinds are listed by KindsThatCan from CanShrink, so the names are not spelled
    // out here and need no edit when that answer changes.
    return name + ": 不支持收缩此文件系统 (支持 " + fs_texts::KindsThatCan(&FileSystem::CanShrink) + "), 未写入目标.";
}

// The free space comes before the needed space. Both have the same type, so swapping them would
// still compile and give a false sentence.
std::string TemporaryFolderTooSmall(const std::string& name, const std::string& folder, std::int64_t free,
                                    std::int64_t needed) {
    return name + ": 临时文件夹 " + folder + " 只有 " + FormatSize(free) + " 可用, 分区需要 " + FormatSize(needed) +
           "; 请用 TMPDIR 指定另一个文件夹. 未写入目标.";
}

// The whole partition's size comes first and the size to shrink to comes last, with the path
// between them; the case in FsStepText passes A, Path and B in that order.
std::string TakingIntoTemporary(const std::string& name, std::int64_t partitionBytes, const std::string& path,
                                std::int64_t shrunkBytes) {
    return name + ": 分区 (" + FormatSize(partitionBytes) + ") 放不下目标, 先复制到临时文件 " + path + " 收缩到 " +
           FormatSize(shrunkBytes) + "...";
}

std::string CannotCreateTemporary(const std::string& name, const std::string& path, std::uint32_t code) {
    return name + ": 无法创建临时文件 " + path + ": " + ErrorText(code);
}

std::string StoppedNothingWritten(const std::string& name) { return name + ": 已停止, 未写入目标."; }

// The offset is printed in full and not through FormatSize, so that it marks the exact place of
// the failed read.
std::string SourcePartitionUnreadable(const std::string& name, std::int64_t offset, std::uint32_t code) {
    return name + ": 无法读取源的分区 (偏移 " + std::to_string(offset) + "): " + ErrorText(code);
}

std::string TemporaryUnwritable(const std::string& name, const std::string& path, std::uint32_t code) {
    return name + ": 无法写入临时文件 " + path + ": " + ErrorText(code);
}

std::string Checking(const std::string& name) { return name + ": 检查文件系统..."; }

// The shortfall is needed minus shrunkBytes, shown as a formatted size and as an exact byte count.
// With shrunkBytes 1000000 and needed 1004096 the exact figure is 4096. The sentence makes sense
// only when needed is the larger, otherwise the figure is zero or negative.
std::string DataNeedsMore(const std::string& name, std::int64_t shrunkBytes, std::int64_t needed) {
    return name + ": 无法收缩到 " + FormatSize(shrunkBytes) + ": 其数据至少需要 " + FormatSize(needed) + ", 目标还差 " +
           FormatSize(needed - shrunkBytes) + " (" + std::to_string(needed - shrunkBytes) + " 字节).";
}

std::string Shrinking(const std::string& name) { return name + ": 收缩文件系统..."; }

std::string ShrinkFailed(const std::string& name) { return name + ": 文件系统未能收缩, 未写入目标."; }

std::string Shrunk(const std::string& name, std::int64_t shrunkBytes) {
    return name + ": 文件系统已收缩到 " + FormatSize(shrunkBytes) + ".";
}

std::string CannotOpenTemporary(const std::string& name, const std::string& path, std::uint32_t code) {
    return name + ": 无法打开临时文件 " + path + ": " + ErrorText(code);
}

// Unlike ShrinkFailed, this does not say that the target is unwritten, because the write that
// failed was to the target itself.
std::string CannotWriteShrunk(const std::string& name, std::uint32_t code) {
    return name + ": 无法把收缩后的分区写入目标: " + ErrorText(code);
}

std::string ShrunkWritten(const std::string& name, std::int64_t shrunkBytes) {
    return name + ": 收缩后的分区已写入目标 (" + FormatSize(shrunkBytes) + ").";
}

std::string CannotReadBack(const std::string& name, std::uint32_t code) {
    return name + ": 无法读回收缩后的分区: " + ErrorText(code);
}

// The offset is where the difference starts, as the closing 起 says; data after it may differ too.
std::string ReadBackDiffers(const std::string& name, std::int64_t offset) {
    return name + ": 校验失败: 目标上收缩后的分区与写入的数据不一致 (偏移 " + std::to_string(offset) + " 起).";
}

std::string ReadBackSame(const std::string& name) { return name + ": 校验完成: 收缩后的分区与写入的数据一致."; }

std::string NewSerial(const std::string& name) { return name + ": 新的卷序列号."; }

std::string SerialUnwritable(const std::string& name, std::uint32_t code) {
    return name + ": 无法写入新的卷序列号: " + ErrorText(code);
}

std::string NewUuid(const std::string& name) { return name + ": 新的 UUID."; }

std::string IdNotSupported(const std::string& name) { return name + ": 不支持更换此文件系统的标识, 保持原样."; }

std::string IdNoNode(const std::string& name, const std::string& why) {
    return name + ": 找不到分区的设备 (" + why + "), 标识保持原样.";
}

std::string GrowNoTable() { return "无法扩展最后一个分区: 目标上没有可读的分区表."; }

std::string GrowNotSupported(const std::string& name) {
    return name + ": 不支持扩展此文件系统 (支持 " + fs_texts::KindsThatCan(&FileSystem::CanGrow) + "), 分区保持原样.";
}

std::string GrowNoNode(const std::string& name, const std::string& why) {
    return name + ": 找不到分区的设备 (" + why + "), 分区保持原样.";
}

// It does not claim that the partition was kept: the table has already been extended by then, and
// GrowLastPartition reports the attempt to write it back as a step of its own.
std::string GrownNoNode(const std::string& name, const std::string& why) {
    return name + ": 找不到扩展后分区的设备 (" + why + ").";
}

std::string NodeTableUnreadable(std::uint32_t code) { return "无法读取目标的分区表: " + ErrorText(code); }

// Written without a full stop because it is placed inside the brackets of the messages about a
// missing node.
std::string NodeNotInTable() { return "目标的分区表中没有它"; }

std::string PartitionKept(const std::string& name) { return name + ": 分区保持原样."; }

// A table reason wins over the system's error; the code is turned into text only when there is no
// such reason.
std::string CannotGrowPartition(const std::string& name, const std::string& why, std::uint32_t code) {
    return name + ": 无法扩展分区: " + (why.empty() ? ErrorText(code) : why);
}

std::string AlreadyAtEnd(const std::string& name) { return name + ": 已经延伸到磁盘末尾."; }

// It ends by announcing the next step, since only the partition has its new size at this point.
// FileSystemGrown or a failure line follows.
std::string PartitionGrown(const std::string& name, std::int64_t from, std::int64_t to) {
    return name + ": 分区已扩展到磁盘末尾 (" + FormatSize(from) + " -> " + FormatSize(to) + "), 扩展文件系统...";
}

std::string FileSystemGrown(const std::string& name) { return name + ": 文件系统已扩展到整个分区."; }

// The text names ntfsresize, so it is right only for a file system grown with that tool;
// ClearResizeMark must return true for no other.
std::string ResizeMarkCleared(const std::string& name) { return name + ": 已清除 ntfsresize 留下的待检查标记."; }

// The partition was extended and then written back, so this describes the end state and not a
// table that was never touched.
std::string GrowFailedTableKept(const std::string& name) { return name + ": 文件系统未能扩展, 分区保持原样."; }

std::string GrowFailedTableLost(const std::string& name, const std::string& why) {
    return name + ": 文件系统未能扩展, 分区表也无法恢复: " + why;
}

// Covers a target of equal size as well as a smaller one.
std::string TargetNotLarger() { return "目标不比源大: 最后一个分区保持原样."; }

}  // namespace

std::string PartitionTitle(int number, const std::string& fileSystem) { return Title(number, fileSystem); }

// Code is used only for an unreadable table and a system error. There is no default case, so a
// compiler that checks enum switches can point out a reason added without a text.
std::string NodeMissingText(const job_event::NodeMissing& node) {
    switch (node.Reason) {
    case job_event::NodeMissingReason::None: break;
    case job_event::NodeMissingReason::TableUnreadable: return NodeTableUnreadable(node.Code);
    case job_event::NodeMissingReason::SystemError: return ErrorText(node.Code);
    case job_event::NodeMissingReason::NotInTable: return NodeNotInTable();
    }
    return "";
}

std::string FsStepText(const job_event::FsStep& e) {
    using K = job_event::FsStepKind;
    // These three are worked out for every kind, though many cases use only the title or none of
    // them. A step without a partition, such as GrowNoTable, gets a title that its case ignores.
    const std::string name = Title(e.Partition, e.FileSystem);
    const std::string table = table_texts::FailureText(e.Table);
    const std::string node = NodeMissingText(e.Node);
    switch (e.Kind) {
    case K::ShrinkFromStream: return ShrinkFromStream();
    case K::ShrinkTableUnreadable: return ShrinkTableUnreadable(table);
    case K::ShrinkNoTable: return ShrinkNoTable();
    case K::NoShrinkNeeded: return NoShrinkNeeded();
    case K::CannotShrinkExtended: return CannotShrinkExtended(e.Partition);
    // A and B are the bytes needed and the target's size here. Elsewhere they differ: A is an
    // offset for SourcePartitionUnreadable, and the two are the old and new size for
    // PartitionGrown.
    case K::CannotShrinkNoRoom: return CannotShrinkNoRoom(e.Partition, e.A, e.B);
    case K::CannotShrinkUnreadable: return CannotShrinkUnreadable(e.Partition, e.Code);
    case K::ShrinkNotSupported: return ShrinkNotSupported(name);
    case K::TemporaryFolderTooSmall: return TemporaryFolderTooSmall(name, e.Path, e.A, e.B);
    case K::TakingIntoTemporary: return TakingIntoTemporary(name, e.A, e.Path, e.B);
    case K::CannotCreateTemporary: return CannotCreateTemporary(name, e.Path, e.Code);
    case K::StoppedNothingWritten: return StoppedNothingWritten(name);
    case K::SourcePartitionUnreadable: return SourcePartitionUnreadable(name, e.A, e.Code);
    case K::TemporaryUnwritable: return TemporaryUnwritable(name, e.Path, e.Code);
    case K::Checking: return Checking(name);
    case K::DataNeedsMore: return DataNeedsMore(name, e.A, e.B);
    case K::Shrinking: return Shrinking(name);
    case K::ShrinkFailed: return ShrinkFailed(name);
    case K::Shrunk: return Shrunk(name, e.A);
    case K::CannotOpenTemporary: return CannotOpenTemporary(name, e.Path, e.Code);
    case K::CannotWriteShrunk: return CannotWriteShrunk(name, e.Code);
    case K::ShrunkWritten: return ShrunkWritten(name, e.A);
    case K::CannotReadBack: return CannotReadBack(name, e.Code);
    case K::ReadBackDiffers: return ReadBackDiffers(name, e.A);
    case K::ReadBackSame: return ReadBackSame(name);
    case K::NewSerial: return NewSerial(name);
    case K::SerialUnwritable: return SerialUnwritable(name, e.Code);
    case K::NewUuid: return NewUuid(name);
    case K::IdNotSupported: return IdNotSupported(name);
    case K::IdNoNode: return IdNoNode(name, node);
    case K::GrowNoTable: return GrowNoTable();
    case K::GrowNotSupported: return GrowNotSupported(name);
    case K::GrowNoNode: return GrowNoNode(name, node);
    case K::GrownNoNode: return GrownNoNode(name, node);
    case K::PartitionKept: return PartitionKept(name);
    case K::CannotGrowPartition: return CannotGrowPartition(name, table, e.Code);
    case K::AlreadyAtEnd: return AlreadyAtEnd(name);
    case K::PartitionGrown: return PartitionGrown(name, e.A, e.B);
    case K::FileSystemGrown: return FileSystemGrown(name);
    case K::ResizeMarkCleared: return ResizeMarkCleared(name);
    case K::GrowFailedTableKept: return GrowFailedTableKept(name);
    case K::GrowFailedTableLost: return GrowFailedTableLost(name, table);
    case K::TargetNotLarger: return TargetNotLarger();
    }
    // Reached only by a value that no case above names, which gives an empty line.
    return "";
}

}  // namespace platix::target_fs_texts
