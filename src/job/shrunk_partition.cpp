/*
 * Shrinks the last partition of a source in a temporary file and later writes it to a smaller
 * target disk. PrepareShrunkPartition runs before the copy: Plan works out the room the target
 * leaves, takes the partition into the file, and has its file system checked and shrunk there.
 * WriteShrunkPartition runs after the copy, writes the file at the partition's old start and
 * compares it if the session verifies. The ShrunkPartition carries place, length and path between
 * the two and deletes the file when destroyed, so it must outlive the write.
 */
#include "job/shrunk_partition.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "copy/copy_front_end.h"
#include "job/job_session.h"
#include "image/image_reader.h"
#include "copy/stop_request.h"
#include "job/target_steps.h"
#include "device/large_buffer.h"
#include "fs/file_systems.h"
#include "table/disk_table.h"
#include "table/partition_reader.h"

namespace platix {
namespace {

using K = job_event::FsStepKind;

// The size of the buffers and the step of the loops. It is also the smallest hole TakePartition
// leaves inside a long range, and the margin kept free in the temporary folder.
constexpr std::int64_t kPiece = 1024 * 1024;

// The bytes of the source's disk, whatever holds it.
class SourceBytes {
public:
    // Other kinds of source, a stream among them, set neither reader, and Usable() is then false.
    // The partition reader starts at 0 and spans the whole source, so offsets given to Read count
    // from the start of the disk for both readers.
    explicit SourceBytes(const SourceEndpoint& source) {
        if (source.Kind == EndpointKind::ImageFile) {
            image_ = ImageReader::OnHandle(source.Device, source.Bytes);
        } else if (source.Kind == EndpointKind::Disk || source.Kind == EndpointKind::RawFile) {
            const auto ss = static_cast<std::uint32_t>(source.SectorSize() > 0 ? source.SectorSize() : 512);
            disk_ = std::make_unique<PartitionReader>(source.Device, 0, source.Bytes, ss);
        }
    }
    bool Usable() const { return image_ || disk_; }
    bool Read(std::int64_t offset, void* data, std::int64_t count) {
        if (image_) return image_->Read(static_cast<std::uint8_t*>(data), count, offset);
        return disk_ && disk_->Read(offset, data, count);
    }

private:
    std::unique_ptr<ImageReader> image_;
    std::unique_ptr<PartitionReader> disk_;
};

// Where the temporary file goes: the system's folder for them, under a name no
// other run takes.
std::string TemporaryName() {
    // Two 32-bit draws make a 64-bit number, written as 16 hex digits from the highest: i = 0
    // shifts by 60, i = 15 by 0. The 17th character is the terminator.
    std::random_device random;
    const std::uint64_t id = (static_cast<std::uint64_t>(random()) << 32) | random();
    char hex[17];
    for (int i = 0; i < 16; ++i) hex[i] = "0123456789abcdef"[(id >> (4 * (15 - i))) & 0xF];
    hex[16] = '\0';
    return TemporaryFolder() + "/platix-shrink-" + hex + ".img";
}

bool IsAllZero(const std::uint8_t* data, std::int64_t count) {
    return std::all_of(data, data + count, [](std::uint8_t b) { return b == 0; });
}

// Copies the partition's bytes (`used` of them, all when empty) from the source
// into the temporary file; zero pieces stay holes. False after a reported failure.
bool TakePartition(JobObserver& events, CopyFrontEnd& front, StopRequest& stop, SourceBytes& source,
                   const ShrunkPartition& p, std::int64_t partitionBytes, const ByteRanges& used) {
    // Opened for this process alone while it is filled, and closed before returning, so that the
    // file system's tool can open it by its path afterwards.
    const Handle file = OpenDevice(p.Path, kGenericRead | kGenericWrite, kShareNone, kCreateAlways,
                                   kFileAttributeNormal);
    if (file == kInvalidHandle) {
        ReportStep(events, {K::CannotCreateTemporary, p.Number, p.FileSystem, 0, 0, LastError(), p.Path});
        return false;
    }
    ByteRanges wanted = used;
    // An empty set stands for the whole partition, so a caller that knows of no used bytes must
    // not pass it to mean "nothing".
    if (wanted.Empty()) wanted.Add(0, partitionBytes);
    const LargeBuffer buffer = AllocateLargeBuffer(kPiece, false);
    bool ok = true;
    for (const ByteRange& range : wanted.Ranges()) {
        // Ranges count from the partition's start, which is also the offset in the file; p.Start
        // is added for the source alone. A range of 2.5 MiB is taken as pieces of 1, 1 and 0.5
        // MiB.
        for (std::int64_t at = range.Start; ok && at < range.End(); at += kPiece) {
            const std::int64_t count = std::min(kPiece, range.End() - at);
            // Lets the front end handle its input first, so that a stop asked for there is seen
            // before the next piece is read.
            front.ProcessEvents();
            if (stop.Raised()) {
                ReportStep(events, {K::StoppedNothingWritten, p.Number, p.FileSystem});
                ok = false;
            } else if (!source.Read(p.Start + at, buffer.get(), count)) {
                ReportStep(events, {K::SourcePartitionUnreadable, p.Number, p.FileSystem, p.Start + at, 0, LastError()});
                ok = false;
            } else if (!IsAllZero(buffer.get(), count) &&
                       (SeekTo(file, at) != at || WriteDevice(file, buffer.get(), count) != count)) {
                ReportStep(events, {K::TemporaryUnwritable, p.Number, p.FileSystem, 0, 0, LastError(), p.Path});
                ok = false;
            }
        }
        if (!ok) break;
    }
    // The file is as long as the partition, holes included.
    if (ok && (SeekTo(file, partitionBytes) != partitionBytes || !TruncateDevice(file) || !FlushDevice(file))) {
        ReportStep(events, {K::TemporaryUnwritable, p.Number, p.FileSystem, 0, 0, LastError(), p.Path});
        ok = false;
    }
    CloseDevice(file);
    return ok;
}

}  // namespace

ShrunkPartition::~ShrunkPartition() {
    // Path stays empty until Plan is about to create the file, so a refusal before that deletes
    // nothing.
    if (!Path.empty()) DeleteDeviceFile(Path);
}

namespace {

// True without a value in `shrunk` means that the job can run without shrinking. On false,
// `shrunk` may hold a half-filled partition, which the caller must drop.
bool Plan(JobObserver& events, CopyFrontEnd& front, StopRequest& stop, const JobSession& session,
          std::optional<ShrunkPartition>& shrunk) {
    const SourceEndpoint& source = session.Source;
    const TargetEndpoint& target = session.Target;
    if (!session.ShrinkLast || target.Kind != EndpointKind::Disk || target.Bytes <= 0 || target.Bytes >= source.Bytes)
        return true;
    // The partition is read here ahead of the job, which then reads the source from its start; a
    // stream cannot be read twice.
    if (source.Kind == EndpointKind::Stream) {
        ReportStep(events, {K::ShrinkFromStream});
        return false;
    }
    SourceBytes bytes(source);
    const std::uint32_t ss = target.SectorSize ? target.SectorSize : 512;
    DiskTable table;
    TableFailure why;
    if (!bytes.Usable() ||
        !ReadDiskTable([&](std::int64_t offset, void* data, std::int64_t count) { return bytes.Read(offset, data, count); },
                       ss, source.Bytes, table, why)) {
        ReportStep(events, {.Kind = K::ShrinkTableUnreadable, .Table = why});
        return false;
    }
    if (table.Kind == TableKind::None || table.Partitions.empty()) {
        ReportStep(events, {K::ShrinkNoTable});
        return false;
    }
    // The table and its partitions fit as they are: only unpartitioned space is lost, and `shrunk`
    // stays empty.
    if (table.RequiredBytes() <= target.Bytes) {
        ReportStep(events, {K::NoShrinkNeeded});
        return true;
    }
    // The last partition is the one that ends furthest out on the disk, whatever its number or its
    // place in the table.
    const auto last = std::max_element(table.Partitions.begin(), table.Partitions.end(),
                                       [](const TablePartition& a, const TablePartition& b) { return a.Last < b.Last; });
    // Where the partition may end now: the GPT's backup copy takes the disk's last
    // sectors; an MBR entry counts at most 2^32 - 1 sectors.
    const std::int64_t sectors = target.Bytes / ss;
    // On a GPT disk the backup header takes the last sector and the backup entries lie just before
    // it. With 1,000,000 sectors and 32 entry sectors, the header is at 999,999, the entries start
    // at 999,967, and the partition may end at 999,966 = 1,000,000 - 2 - 32.
    const std::int64_t lastSector = table.Kind == TableKind::Gpt ? sectors - 2 - table.EntrySectors()
                                                           : std::min<std::int64_t>(sectors - 1, last->First + 0xFFFFFFFFLL - 1);
    ShrunkPartition& p = shrunk.emplace();
    p.Start = last->First * ss;
    p.LastSector = lastSector;
    // Both ends are inclusive, hence the + 1. A negative length is possible here, when the
    // partition starts beyond the target's end; the check against 64 KiB below catches it.
    p.Length = (lastSector - last->First + 1) * ss;
    const bool extended = table.Kind == TableKind::Mbr && [&] {
        const std::uint8_t type = table.Mbr[446 + static_cast<std::size_t>(last->Number - 1) * 16 + 4];
        // The types of an extended partition, a container for logical partitions with no file
        // system of its own to shrink.
        return type == 0x05 || type == 0x0F || type == 0x85;
    }();
    // Each other partition must end before the last one starts. The copy stops at that start, so
    // data of an overlapping partition beyond it would be lost.
    const bool othersFit = std::all_of(table.Partitions.begin(), table.Partitions.end(), [&](const TablePartition& o) {
        return o.Number == last->Number || o.Last < last->First;
    });
    if (extended || !othersFit || p.Length < 64 * 1024) {
        // The bytes before the partition, the least length accepted, and what the table keeps at
        // the disk's end. With a start of 1,048,576 and 33 sectors of 512 bytes for the backup
        // GPT: 1,048,576 + 65,536 + 16,896 = 1,131,008.
        const std::int64_t need = last->First * ss + 64 * 1024 + (target.Bytes - (lastSector + 1) * ss);
        if (extended)
            ReportStep(events, {K::CannotShrinkExtended, last->Number});
        else
            ReportStep(events, {K::CannotShrinkNoRoom, last->Number, {}, need, target.Bytes});
        return false;
    }
    // These first bytes identify the file system and are handed on to its Check below.
    std::vector<std::uint8_t> head(4096, 0);
    if (!bytes.Read(p.Start, head.data(), static_cast<std::int64_t>(head.size()))) {
        ReportStep(events, {K::CannotShrinkUnreadable, last->Number, {}, 0, 0, LastError()});
        return false;
    }
    const std::string fsName = RecogniseFileSystem(head);
    p.Number = last->Number;
    p.FileSystem = fsName;
    const FileSystem* fs = FileSystemNamed(fsName);
    if (fs == nullptr || !fs->CanShrink()) {
        ReportStep(events, {K::ShrinkNotSupported, p.Number, p.FileSystem});
        return false;
    }
    const std::int64_t partitionBytes = (last->Last - last->First + 1) * ss;
    // A disk source copies what its file systems use (mapped now: the job maps
    // them again for itself); the rest stays holes.
    ByteRanges used;
    SourceUsage usage;
    UsageUnknownWhy unmapped;
    // If the map is not wanted or the probe fails, `used` stays empty and the whole partition is
    // taken.
    if (source.Kind == EndpointKind::Disk && !session.AllSectors && session.ProbeUsage &&
        session.ProbeUsage(source.Device, source.Bytes, static_cast<std::uint32_t>(source.SectorSize()), usage,
                           unmapped)) {
        // The map covers the whole disk, while the file starts with the partition: a range at
        // 1,114,112 in a partition starting at 1,048,576 becomes 65,536.
        const ByteRanges inside = usage.Used.Clip(p.Start, partitionBytes);
        for (const ByteRange& r : inside.Ranges())
            used.Add(r.Start - p.Start, r.Length);
        // Nothing in use is not the same as nothing known: left empty, the set would make
        // TakePartition copy everything, so the 4096 bytes of the head stand in.
        if (used.Empty()) used.Add(0, head.size());
    }
    const std::int64_t room = used.Empty() ? partitionBytes : used.TotalBytes();
    std::int64_t free = 0;
    const std::string folder = TemporaryFolder();
    // An upper estimate, as zero pieces take no room. When the free space cannot be determined the
    // attempt goes on, and a full folder shows up as a failed write.
    if (FreeBytes(folder, free) && free < room + kPiece) {
        ReportStep(events, {K::TemporaryFolderTooSmall, p.Number, p.FileSystem, free, room, 0, folder});
        return false;
    }
    // Set before the file is created, so that from here on destroying the partition removes the
    // file, however far the work got.
    p.Path = TemporaryName();
    ReportStep(events, {K::TakingIntoTemporary, p.Number, p.FileSystem, partitionBytes, p.Length, 0, p.Path});
    bool ready = TakePartition(events, front, stop, bytes, p, partitionBytes, used);
    const RunTool run = TargetTools(events, p.Number, p.FileSystem);
    // Stays below any length unless Check sets it, so a file system that reports no need goes
    // straight on to Shrink, whose result then decides.
    std::int64_t needed = -1;
    if (ready) {
        ReportStep(events, {K::Checking, p.Number, p.FileSystem});
        ready = fs->Check(run, p.Path, &needed, head);
    }
    // Data that needs exactly the new length still passes. Asking before Shrink gives the log both
    // numbers instead of a tool's failure.
    if (ready && needed > p.Length) {
        ReportStep(events, {K::DataNeedsMore, p.Number, p.FileSystem, p.Length, needed});
        ready = false;
    }
    if (ready) {
        ReportStep(events, {K::Shrinking, p.Number, p.FileSystem});
        ready = fs->Shrink(run, p.Path, p.Length);
    }
    // Reached by a failed or stopped taking, a failed check, too much data or a failed shrink;
    // this line closes the log after any reason reported above.
    if (!ready) {
        ReportStep(events, {K::ShrinkFailed, p.Number, p.FileSystem});
        return false;
    }
    ReportStep(events, {K::Shrunk, p.Number, p.FileSystem, p.Length});
    return true;
}

}  // namespace

bool PrepareShrunkPartition(JobObserver& events, CopyFrontEnd& front, StopRequest& stop, const JobSession& session,
                            std::optional<ShrunkPartition>& shrunk) {
    // A partition left from an earlier call goes first, together with its temporary file.
    shrunk.reset();
    // A refusal removes the temporary file at once.
    if (Plan(events, front, stop, session, shrunk)) return true;
    shrunk.reset();
    return false;
}

namespace {

// The piece of the temporary file at the reading position; a tool may have cut the
// file at the file system's new end: zeros follow.
bool ReadPiece(Handle file, std::uint8_t* data, std::int64_t count) {
    // A short read is the file's end, not an error; a negative result is. If 512 KiB are asked for
    // and 256 KiB remain, the second half of the buffer is zeroed, so old bytes of the previous
    // piece do not reach the target.
    const std::int64_t read = ReadDevice(file, data, count);
    if (read >= 0 && read < count) std::memset(data + read, 0, static_cast<std::size_t>(count - read));
    return read >= 0;
}

// Reads the partition back from the target's device and compares it with the file.
bool ReadBack(JobObserver& events, Handle target, Handle file, const ShrunkPartition& shrunk) {
    const LargeBuffer expected = AllocateLargeBuffer(kPiece, false), found = AllocateLargeBuffer(kPiece, false);
    // The cache goes before the first read, so that the comparison sees what the device holds and
    // not the pages just written.
    if (!DropDeviceCache(target) || SeekTo(file, 0) != 0 || SeekTo(target, shrunk.Start) != shrunk.Start) {
        ReportStep(events, {K::CannotReadBack, shrunk.Number, shrunk.FileSystem, 0, 0, LastError()});
        return false;
    }
    for (std::int64_t at = 0; at < shrunk.Length; at += kPiece) {
        const std::int64_t count = std::min(kPiece, shrunk.Length - at);
        // Unlike the file, the target must deliver the full count: its partition has no end to run
        // past.
        if (!ReadPiece(file, expected.get(), count) || ReadDevice(target, found.get(), count) != count) {
            ReportStep(events, {K::CannotReadBack, shrunk.Number, shrunk.FileSystem, 0, 0, LastError()});
            return false;
        }
        if (std::memcmp(expected.get(), found.get(), static_cast<std::size_t>(count)) != 0) {
            // The offset is that of the piece on the disk, not of the first differing byte: a
            // difference anywhere in the third piece is reported as Start + 2 MiB.
            ReportStep(events, {K::ReadBackDiffers, shrunk.Number, shrunk.FileSystem, shrunk.Start + at});
            return false;
        }
    }
    ReportStep(events, {K::ReadBackSame, shrunk.Number, shrunk.FileSystem});
    return true;
}

}  // namespace

bool WriteShrunkPartition(JobObserver& events, const JobSession& session, const ShrunkPartition& shrunk) {
    const Handle target = session.Target.Device;
    const Handle file = OpenDevice(shrunk.Path, kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    if (file == kInvalidHandle) {
        ReportStep(events, {K::CannotOpenTemporary, shrunk.Number, shrunk.FileSystem, 0, 0, LastError(), shrunk.Path});
        return false;
    }
    const LargeBuffer buffer = AllocateLargeBuffer(kPiece, false);
    // Both positions are set once; reads and writes then move on together, piece by piece, with no
    // seek in the loop.
    bool ok = SeekTo(file, 0) == 0 && SeekTo(target, shrunk.Start) == shrunk.Start;
    // Every byte, zeros too: a zero block may be metadata its file system needs as zeros.
    for (std::int64_t at = 0; ok && at < shrunk.Length; at += kPiece) {
        const std::int64_t count = std::min(kPiece, shrunk.Length - at);
        ok = ReadPiece(file, buffer.get(), count) && WriteDevice(target, buffer.get(), count) == count;
    }
    // Part of the write's success: data the system still holds back may fail here, and
    // ShrunkWritten must not be reported before that.
    ok = ok && FlushDevice(target);
    // Kept before CloseDevice, which could replace the code of the failure.
    const std::uint32_t code = LastError();
    if (!ok) {
        CloseDevice(file);
        ReportStep(events, {K::CannotWriteShrunk, shrunk.Number, shrunk.FileSystem, 0, 0, code});
        return false;
    }
    ReportStep(events, {K::ShrunkWritten, shrunk.Number, shrunk.FileSystem, shrunk.Length});
    // The copy's verify compared what lies before the partition; the partition is
    // compared here.
    const bool verified = !session.VerifyAfterWrite || ReadBack(events, target, file, shrunk);
    CloseDevice(file);
    return verified;
}

}  // namespace platix
