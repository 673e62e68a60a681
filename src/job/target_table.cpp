#include "copy/target_table.h"

#include <algorithm>
#include <memory>

#include "catalogue/selection_rules.h"
#include "copy/copy_session.h"
#include "copy/image_reader.h"
#include "copy/shrunk_partition.h"
#include "device/error_text.h"

namespace platix {

DiskTable ReadSourceTable(EndpointKind kind, const std::string& path, std::uint32_t sectorSize, std::int64_t bytes,
                          std::string& why) {
    DiskTable table;
    if (sectorSize == 0) sectorSize = 512;
    if (kind == EndpointKind::ImageFile) {
        std::unique_ptr<ImageReader> reader = ImageReader::Open(path, why);
        if (!reader) return table;
        ReadDiskTable([&](std::int64_t offset, void* data,
                          std::int64_t count) { return reader->Read(static_cast<std::uint8_t*>(data), count, offset); },
                      sectorSize, std::min(bytes, reader->Size()), table, why);
        return table;
    }
    if (kind != EndpointKind::Disk && kind != EndpointKind::RawFile) return table;
    const Handle h = OpenDevice(path, kGenericRead, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) {
        why = ErrorText(LastError());
        return table;
    }
    if (!ReadDiskTable(h, sectorSize, bytes, table, why)) table = DiskTable{};
    CloseDevice(h);
    return table;
}

namespace {

// The table of what a source entry holds, read at `sectorSize`.
DiskTable EntryTable(const TDeviceTable& source, std::uint32_t sectorSize) {
    const EndpointKind kind =
        !source.IsFile ? EndpointKind::Disk : source.IsCompressed ? EndpointKind::ImageFile : EndpointKind::RawFile;
    std::string why;
    return ReadSourceTable(kind, source.IsFile ? source.FilePath : source.DevicePath, sectorSize, SourceBytes(source),
                           why);
}

std::string SectorsDiffer(std::int64_t tableSize, std::int64_t targetSize) {
    return "源的分区表按 " + std::to_string(tableSize) + " 字节的扇区记录分区的位置, 目标磁盘的扇区为 " +
           std::to_string(targetSize) + " 字节: ";
}

}  // namespace

std::int64_t PartitionedBytes(const TDeviceTable& source, std::int64_t* beforeLast) {
    const DiskTable table = EntryTable(source, static_cast<std::uint32_t>(source.IdentifyData.SectorSize));
    if (table.Kind == TableKind::None) return 0;
    if (beforeLast && !table.Partitions.empty()) {
        const auto last = std::max_element(
            table.Partitions.begin(), table.Partitions.end(),
            [](const TablePartition& a, const TablePartition& b) { return a.Last < b.Last; });
        *beforeLast = table.RequiredBytes() - (last->Last - last->First + 1) * table.SectorSize;
    }
    return table.RequiredBytes();
}

std::uint32_t SourceTableSectorSize(const TDeviceTable& source) {
    if (source.IsFile && !source.IsCompressed) {
        for (const std::uint32_t size : {512u, 4096u})
            if (EntryTable(source, size).Kind == TableKind::Gpt) return size;
        return 0;
    }
    const auto size = static_cast<std::uint32_t>(source.IdentifyData.SectorSize > 0 ? source.IdentifyData.SectorSize : 512);
    return EntryTable(source, size).Kind == TableKind::None ? 0 : size;
}

std::string OtherSectorSizeText(const TDeviceTable& source, const TDeviceTable& target) {
    if (target.IsFile) return {};
    const std::int64_t targetSize = target.IdentifyData.SectorSize > 0 ? target.IdentifyData.SectorSize : 512;
    const std::uint32_t tableSize = SourceTableSectorSize(source);
    if (tableSize == 0 || tableSize == targetSize) return {};
    return SectorsDiffer(tableSize, targetSize) + "复制到目标上的分区表将无法读取.";
}

std::string SizeDifferenceText(std::int64_t sourceBytes, std::int64_t targetBytes, TableKind table, bool grow) {
    if (sourceBytes == targetBytes || targetBytes <= 0) return {};
    const bool larger = targetBytes > sourceBytes;
    std::string text = std::string(larger ? "目标比源大 " : "目标比源小 ") +
                       FormatSize(larger ? targetBytes - sourceBytes : sourceBytes - targetBytes) + ": ";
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

std::string TargetSizeNote(const CopySession& session) {
    const SourceEndpoint& source = session.Source;
    const TargetEndpoint& target = session.Target;
    if (target.Kind != EndpointKind::Disk || target.Bytes <= 0 || target.Bytes == source.Bytes) return {};
    std::string note = SizeDifferenceText(source.Bytes, target.Bytes, source.Table, session.GrowLast);
    if (!note.empty() && session.ShrinkLast && target.Bytes < source.Bytes)
        note += ", 最后一个分区放不下时将收缩它的文件系统";
    return note;
}

namespace {

// A GPT written for the source's sectors that the target, of other sectors, cannot
// read. Sources whose table is known ahead are refused before the copy; this
// catches a stream, whose table comes with its data.
bool TableOfOtherSectors(const CopySession& session) {
    const TargetEndpoint& target = session.Target;
    const auto sourceSize = static_cast<std::uint32_t>(session.Source.SectorSize());
    const std::uint32_t targetSize = target.SectorSize ? target.SectorSize : 512;
    if (sourceSize == 0 || sourceSize == targetSize || target.Bytes < 2 * std::int64_t{sourceSize}) return false;
    DiskTable written, seen;
    std::string why;
    return ReadDiskTable(target.Device, sourceSize, target.Bytes, written, why) && written.Kind == TableKind::Gpt &&
           ReadDiskTable(target.Device, targetSize, target.Bytes, seen, why) && seen.Kind == TableKind::None;
}

}  // namespace

bool FitTargetTable(CopyObserver& events, const CopySession& session) {
    const TargetEndpoint& target = session.Target;
    const std::int64_t sourceBytes = session.Source.Bytes;
    if (TableOfOtherSectors(session)) {
        events.Notify(copy_event::TargetAdapted{
            SectorsDiffer(session.Source.SectorSize(), target.SectorSize) + "目标上的分区表无法读取.", true});
        return false;
    }
    // Growing waits for the file system's tool: a partition is extended only when
    // its file system can follow.
    const bool resized = target.Bytes != sourceBytes;
    if ((!resized || session.Source.Table == TableKind::None) && !session.NewIds) return true;
    const std::uint32_t ss = target.SectorSize ? target.SectorSize : 512;
    DiskTable table;
    std::string why;
    // The copy's view of the disk: the source's backup GPT, where the target holds it.
    if (!ReadDiskTable(target.Device, ss, std::min(target.Bytes, sourceBytes), table, why)) {
        events.Notify(copy_event::TargetAdapted{"无法读取目标的分区表: " + why, true});
        return false;
    }
    if (table.Kind == TableKind::None) return true;
    TableRewrite done;
    TableEdits edits{false, session.NewIds};
    if (session.Shrunk) edits.LastEndsAt = session.Shrunk->LastSector;
    if (!RewriteDiskTable(target.Device, table, target.Bytes, edits, done, why)) {
        events.Notify(copy_event::TargetAdapted{"无法调整目标的分区表: " + why, true});
        return false;
    }
    if (!FlushDevice(target.Device)) {
        events.Notify(copy_event::TargetAdapted{"无法调整目标的分区表: " + ErrorText(LastError()), true});
        return false;
    }
    if (session.Shrunk)
        events.Notify(copy_event::TargetAdapted{session.Shrunk->Name + ": 分区表项已调整, 分区结束于扇区 " +
                                                std::to_string(session.Shrunk->LastSector) + "."});
    if (table.Kind == TableKind::Gpt && table.FromBackup)
        events.Notify(copy_event::TargetAdapted{"源的主 GPT 已损坏: 目标的 GPT 由备份 GPT 重建."});
    if (table.Kind == TableKind::Gpt && resized) {
        const bool larger = target.Bytes > sourceBytes;
        events.Notify(copy_event::TargetAdapted{
            std::string(larger ? "目标比源大 " : "目标比源小 ") +
            FormatSize(larger ? target.Bytes - sourceBytes : sourceBytes - target.Bytes) +
            ": 备份 GPT 已移到磁盘末尾."});
    }
    if (session.NewIds)
        events.Notify(copy_event::TargetAdapted{table.Kind == TableKind::Gpt ? "目标已获得新的磁盘 GUID 和分区 GUID."
                                                                           : "目标已获得新的磁盘签名."});
    return true;
}

}  // namespace platix
