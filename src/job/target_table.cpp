/*
 * Reads the partition table of a source before a copy, and fits the copied table to the disk
 * target after it. ReadSourceTable opens a disk, raw file or compressed image, and the questions
 * about a source's extent and sector size rest on it. FitTargetTable works on the target's own
 * handle: it refuses a GPT written for other sectors, reads the copied table, rewrites it with the
 * edits asked for, flushes, and only then reports what was done.
 */
#include "job/target_table.h"

#include <algorithm>
#include <memory>

#include "catalogue/selection_rules.h"
#include "image/image_reader.h"
#include "copy/copy_session.h"
#include "job/shrunk_partition.h"
#include "device/device_io.h"
#include "job/job_texts.h"

namespace platix {

DiskTable ReadSourceTable(EndpointKind kind, const std::string& path, std::uint32_t sectorSize, std::int64_t bytes) {
    DiskTable table;
    if (sectorSize == 0) sectorSize = 512;
    if (kind == EndpointKind::ImageFile) {
        ImageReader::OpenFailure failure = ImageReader::OpenFailure::None;
        std::unique_ptr<ImageReader> reader = ImageReader::Open(path, failure);
        if (!reader) return table;
        TableFailure why;
        // The table is read through the image reader, so offsets count in the disk held by the
        // image and not in the compressed file.
        ReadDiskTable([&](std::int64_t offset, void* data,
                          std::int64_t count) { return reader->Read(static_cast<std::uint8_t*>(data), count, offset); },
                      sectorSize, std::min(bytes, reader->Size()), table, why);
        return table;
    }
    if (kind != EndpointKind::Disk && kind != EndpointKind::RawFile) return table;
    const Handle h = OpenDevice(path, kGenericRead, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) return table;
    TableFailure why;
    // Emptied on failure, so that callers who look at Kind see no table.
    if (!ReadDiskTable(h, sectorSize, bytes, table, why)) table = DiskTable{};
    CloseDevice(h);
    return table;
}

namespace {

// The table of what a source entry holds, read at `sectorSize`.
DiskTable EntryTable(const TDeviceTable& source, std::uint32_t sectorSize) {
    const EndpointKind kind =
        !source.IsFile ? EndpointKind::Disk : source.IsCompressed ? EndpointKind::ImageFile : EndpointKind::RawFile;
    return ReadSourceTable(kind, source.IsFile ? source.FilePath : source.DevicePath, sectorSize, SourceBytes(source));
}

}  // namespace

std::int64_t PartitionedBytes(const TDeviceTable& source, std::int64_t* beforeLast) {
    const DiskTable table = EntryTable(source, static_cast<std::uint32_t>(source.IdentifyData.SectorSize));
    if (table.Kind == TableKind::None) return 0;
    // The last partition is the one with the highest end sector. Both its ends count, hence the +
    // 1: First 2048 and Last 4095 are 2048 sectors, which at 512 bytes takes off 1048576 bytes.
    // Without a table or partitions beforeLast is not written, so the caller must set it
    // beforehand.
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
        // A raw file does not say its sector size, so both are tried. A GPT header lies in the
        // second sector, at byte 512 or 4096, and so shows which size it was written for.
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
    // Zero means the table's sector size is not known, and then nothing is held against the
    // target.
    if (tableSize == 0 || tableSize == targetSize) return {};
    // This picks the overload that takes two sizes, so the function does not call itself.
    return OtherSectorSizeText(tableSize, targetSize);
}

std::optional<job_event::SizeDiffers> TargetSizeDifference(const JobSession& session) {
    const SourceEndpoint& source = session.Source;
    const TargetEndpoint& target = session.Target;
    // A target size of zero or less gives no difference, as there is nothing to compare.
    if (target.Kind != EndpointKind::Disk || target.Bytes <= 0 || target.Bytes == source.Bytes) return std::nullopt;
    return job_event::SizeDiffers{source.Bytes, target.Bytes, source.Table, session.GrowLast, session.ShrinkLast};
}

std::string TargetSizeNote(const JobSession& session) {
    const std::optional<job_event::SizeDiffers> sizes = TargetSizeDifference(session);
    return sizes ? SizeNoteText(*sizes) : std::string();
}

namespace {

// A GPT written for the source's sectors that the target, of other sectors, cannot
// read. Sources whose table is known ahead are refused before the copy; this
// catches a stream, whose table comes with its data.
bool WrittenForOtherSectors(const CopySession& session) {
    const TargetEndpoint& target = session.Target;
    const auto sourceSize = static_cast<std::uint32_t>(session.Source.SectorSize());
    const std::uint32_t targetSize = target.SectorSize ? target.SectorSize : 512;
    // The target must hold two sectors of the source's size for a GPT header to be there: at 4096
    // that is 8192 bytes. A source size of zero leaves nothing to compare.
    if (sourceSize == 0 || sourceSize == targetSize || target.Bytes < 2 * std::int64_t{sourceSize}) return false;
    DiskTable written, seen;
    TableFailure why;
    // Both findings are needed: a GPT at the source's sector size and no table at the target's. A
    // read that fails on either side gives false.
    return ReadDiskTable(target.Device, sourceSize, target.Bytes, written, why) && written.Kind == TableKind::Gpt &&
           ReadDiskTable(target.Device, targetSize, target.Bytes, seen, why) && seen.Kind == TableKind::None;
}

}  // namespace

bool FitTargetTable(JobObserver& events, const JobSession& session, const ShrunkPartition* shrunk) {
    const TargetEndpoint& target = session.Target;
    const std::int64_t sourceBytes = session.Source.Bytes;
    // Comes before the early return below because a target of the same size can still have other
    // sectors.
    if (WrittenForOtherSectors(session)) {
        events.Notify(job_event::TableOfOtherSectors{session.Source.SectorSize(), target.SectorSize});
        return false;
    }
    // Growing waits for the file system's tool: a partition is extended only when
    // its file system can follow.
    const bool resized = target.Bytes != sourceBytes;
    // With equal sizes or no source table there is nothing to fit, but new identities need the
    // rewrite even when the sizes match.
    if ((!resized || session.Source.Table == TableKind::None) && !session.NewIds) return true;
    const std::uint32_t ss = target.SectorSize ? target.SectorSize : 512;
    // The table is looked for within the smaller of the two sizes: after 100 GB copied onto 200
    // GB, the copied backup GPT lies at the end of the first 100 GB.
    DiskTable table;
    TableFailure why;
    // The copy's view of the disk: the source's backup GPT, where the target holds it.
    if (!ReadDiskTable(target.Device, ss, std::min(target.Bytes, sourceBytes), table, why)) {
        events.Notify(job_event::TableUnreadable{why});
        return false;
    }
    if (table.Kind == TableKind::None) return true;
    TableRewrite done;
    TableEdits edits{false, session.NewIds};
    if (shrunk) edits.LastEndsAt = shrunk->LastSector;
    if (!RewriteDiskTable(target.Device, table, target.Bytes, edits, done, why)) {
        events.Notify(job_event::TableNotFitted{why});
        return false;
    }
    if (!FlushDevice(target.Device)) {
        // The table reason is left empty because the rewrite itself succeeded; the system's error
        // tells why the flush failed.
        events.Notify(job_event::TableNotFitted{{}, LastError()});
        return false;
    }
    // The events wait until the flush has succeeded, so none of them announces a table that may
    // not have reached the disk.
    if (shrunk) events.Notify(job_event::ShrunkEntryFitted{shrunk->Number, shrunk->FileSystem, shrunk->LastSector});
    if (table.Kind == TableKind::Gpt && table.FromBackup) events.Notify(job_event::TableFromBackup{});
    // Only a GPT keeps a backup copy at the disk's end, so an MBR on a target of another size
    // gives no such event.
    if (table.Kind == TableKind::Gpt && resized) events.Notify(job_event::BackupTableMoved{sourceBytes, target.Bytes});
    if (session.NewIds) events.Notify(job_event::NewTableIds{table.Kind});
    return true;
}

}  // namespace platix
