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
#include "job/target_fs_texts.h"
#include "device/large_buffer.h"
#include "fs/file_systems.h"
#include "table/disk_table.h"
#include "table/partition_reader.h"

namespace platix {
namespace {

namespace texts = target_fs_texts;

constexpr std::int64_t kPiece = 1024 * 1024;

// The bytes of the source's disk, whatever holds it.
class SourceBytes {
public:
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
bool TakePartition(CopyObserver& events, CopyFrontEnd& front, StopRequest& stop, SourceBytes& source,
                   const ShrunkPartition& p, std::int64_t partitionBytes, const ByteRanges& used) {
    const Handle file = OpenDevice(p.Path, kGenericRead | kGenericWrite, kShareNone, kCreateAlways,
                                   kFileAttributeNormal);
    if (file == kInvalidHandle) {
        SayTargetStep(events, texts::CannotCreateTemporary(p.Name, p.Path, LastError()), true);
        return false;
    }
    ByteRanges wanted = used;
    if (wanted.Empty()) wanted.Add(0, partitionBytes);
    const LargeBuffer buffer = AllocateLargeBuffer(kPiece, false);
    bool ok = true;
    for (const ByteRange& range : wanted.Ranges()) {
        for (std::int64_t at = range.Start; ok && at < range.End(); at += kPiece) {
            const std::int64_t count = std::min(kPiece, range.End() - at);
            front.ProcessEvents();
            if (stop.Raised()) {
                SayTargetStep(events, texts::StoppedNothingWritten(p.Name), true);
                ok = false;
            } else if (!source.Read(p.Start + at, buffer.get(), count)) {
                SayTargetStep(events, texts::SourcePartitionUnreadable(p.Name, p.Start + at, LastError()), true);
                ok = false;
            } else if (!IsAllZero(buffer.get(), count) &&
                       (SeekTo(file, at) != at || WriteDevice(file, buffer.get(), count) != count)) {
                SayTargetStep(events, texts::TemporaryUnwritable(p.Name, p.Path, LastError()), true);
                ok = false;
            }
        }
        if (!ok) break;
    }
    // The file is as long as the partition, holes included.
    if (ok && (SeekTo(file, partitionBytes) != partitionBytes || !TruncateDevice(file) || !FlushDevice(file))) {
        SayTargetStep(events, texts::TemporaryUnwritable(p.Name, p.Path, LastError()), true);
        ok = false;
    }
    CloseDevice(file);
    return ok;
}

// A file system's tools run for partition `name`: a tool that cannot run or fails
// says so in the log.
RunTool ToolsFor(CopyObserver& events, const std::string& name) {
    return [&events, name](const std::vector<std::string>& arguments, std::string& output, int worstAccepted) {
        return RunTargetTool(events, name, arguments, output, worstAccepted);
    };
}

}  // namespace

ShrunkPartition::~ShrunkPartition() {
    if (!Path.empty()) DeleteDeviceFile(Path);
}

namespace {

bool Plan(CopyObserver& events, CopyFrontEnd& front, StopRequest& stop, const JobSession& session,
          std::optional<ShrunkPartition>& shrunk) {
    const SourceEndpoint& source = session.Source;
    const TargetEndpoint& target = session.Target;
    if (!session.ShrinkLast || target.Kind != EndpointKind::Disk || target.Bytes <= 0 || target.Bytes >= source.Bytes)
        return true;
    if (source.Kind == EndpointKind::Stream) {
        SayTargetStep(events, texts::ShrinkFromStream(), true);
        return false;
    }
    SourceBytes bytes(source);
    const std::uint32_t ss = target.SectorSize ? target.SectorSize : 512;
    DiskTable table;
    std::string why;
    if (!bytes.Usable() ||
        !ReadDiskTable([&](std::int64_t offset, void* data, std::int64_t count) { return bytes.Read(offset, data, count); },
                       ss, source.Bytes, table, why)) {
        SayTargetStep(events, texts::ShrinkTableUnreadable(why), true);
        return false;
    }
    if (table.Kind == TableKind::None || table.Partitions.empty()) {
        SayTargetStep(events, texts::ShrinkNoTable(), true);
        return false;
    }
    if (table.RequiredBytes() <= target.Bytes) {
        SayTargetStep(events, texts::NoShrinkNeeded());
        return true;
    }
    const auto last = std::max_element(table.Partitions.begin(), table.Partitions.end(),
                                       [](const TablePartition& a, const TablePartition& b) { return a.Last < b.Last; });
    // Where the partition may end now: the GPT's backup copy takes the disk's last
    // sectors; an MBR entry counts at most 2^32 - 1 sectors.
    const std::int64_t sectors = target.Bytes / ss;
    const std::int64_t lastSector = table.Kind == TableKind::Gpt ? sectors - 2 - table.EntrySectors()
                                                           : std::min<std::int64_t>(sectors - 1, last->First + 0xFFFFFFFFLL - 1);
    ShrunkPartition& p = shrunk.emplace();
    p.Start = last->First * ss;
    p.LastSector = lastSector;
    p.Length = (lastSector - last->First + 1) * ss;
    const bool extended = table.Kind == TableKind::Mbr && [&] {
        const std::uint8_t type = table.Mbr[446 + static_cast<std::size_t>(last->Number - 1) * 16 + 4];
        return type == 0x05 || type == 0x0F || type == 0x85;
    }();
    const bool othersFit = std::all_of(table.Partitions.begin(), table.Partitions.end(), [&](const TablePartition& o) {
        return o.Number == last->Number || o.Last < last->First;
    });
    if (extended || !othersFit || p.Length < 64 * 1024) {
        const std::int64_t need = last->First * ss + 64 * 1024 + (target.Bytes - (lastSector + 1) * ss);
        SayTargetStep(events,
                      extended ? texts::CannotShrinkExtended(last->Number)
                               : texts::CannotShrinkNoRoom(last->Number, need, target.Bytes),
                      true);
        return false;
    }
    std::vector<std::uint8_t> head(4096, 0);
    if (!bytes.Read(p.Start, head.data(), static_cast<std::int64_t>(head.size()))) {
        SayTargetStep(events, texts::CannotShrinkUnreadable(last->Number, LastError()), true);
        return false;
    }
    const std::string fsName = RecogniseFileSystem(head);
    p.Name = texts::PartitionTitle(last->Number, fsName);
    const FileSystem* fs = FileSystemNamed(fsName);
    if (fs == nullptr || !fs->CanShrink()) {
        SayTargetStep(events, texts::ShrinkNotSupported(p.Name), true);
        return false;
    }
    const std::int64_t partitionBytes = (last->Last - last->First + 1) * ss;
    // A disk source copies what its file systems use (mapped now: the job maps
    // them again for itself); the rest stays holes.
    ByteRanges used;
    SourceUsage usage;
    UsageUnknownWhy unmapped;
    if (source.Kind == EndpointKind::Disk && !session.AllSectors && session.ProbeUsage &&
        session.ProbeUsage(source.Device, source.Bytes, static_cast<std::uint32_t>(source.SectorSize()), usage,
                           unmapped)) {
        const ByteRanges inside = usage.Used.Clip(p.Start, partitionBytes);
        for (const ByteRange& r : inside.Ranges())
            used.Add(r.Start - p.Start, r.Length);
        if (used.Empty()) used.Add(0, head.size());
    }
    const std::int64_t room = used.Empty() ? partitionBytes : used.TotalBytes();
    std::int64_t free = 0;
    const std::string folder = TemporaryFolder();
    if (FreeBytes(folder, free) && free < room + kPiece) {
        SayTargetStep(events, texts::TemporaryFolderTooSmall(p.Name, folder, free, room), true);
        return false;
    }
    p.Path = TemporaryName();
    SayTargetStep(events, texts::TakingIntoTemporary(p.Name, partitionBytes, p.Path, p.Length));
    bool ready = TakePartition(events, front, stop, bytes, p, partitionBytes, used);
    const RunTool run = ToolsFor(events, p.Name);
    std::int64_t needed = -1;
    if (ready) {
        SayTargetStep(events, texts::Checking(p.Name));
        ready = fs->Check(run, p.Path, &needed, head);
    }
    if (ready && needed > p.Length) {
        SayTargetStep(events, texts::DataNeedsMore(p.Name, p.Length, needed), true);
        ready = false;
    }
    if (ready) {
        SayTargetStep(events, texts::Shrinking(p.Name));
        ready = fs->Shrink(run, p.Path, p.Length);
    }
    if (!ready) {
        SayTargetStep(events, texts::ShrinkFailed(p.Name), true);
        return false;
    }
    SayTargetStep(events, texts::Shrunk(p.Name, p.Length));
    return true;
}

}  // namespace

bool PrepareShrunkPartition(CopyObserver& events, CopyFrontEnd& front, StopRequest& stop, const JobSession& session,
                            std::optional<ShrunkPartition>& shrunk) {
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
    const std::int64_t read = ReadDevice(file, data, count);
    if (read >= 0 && read < count) std::memset(data + read, 0, static_cast<std::size_t>(count - read));
    return read >= 0;
}

// Reads the partition back from the target's device and compares it with the file.
bool ReadBack(CopyObserver& events, Handle target, Handle file, const ShrunkPartition& shrunk) {
    const LargeBuffer expected = AllocateLargeBuffer(kPiece, false), found = AllocateLargeBuffer(kPiece, false);
    if (!DropDeviceCache(target) || SeekTo(file, 0) != 0 || SeekTo(target, shrunk.Start) != shrunk.Start) {
        SayTargetStep(events, texts::CannotReadBack(shrunk.Name, LastError()), true);
        return false;
    }
    for (std::int64_t at = 0; at < shrunk.Length; at += kPiece) {
        const std::int64_t count = std::min(kPiece, shrunk.Length - at);
        if (!ReadPiece(file, expected.get(), count) || ReadDevice(target, found.get(), count) != count) {
            SayTargetStep(events, texts::CannotReadBack(shrunk.Name, LastError()), true);
            return false;
        }
        if (std::memcmp(expected.get(), found.get(), static_cast<std::size_t>(count)) != 0) {
            SayTargetStep(events, texts::ReadBackDiffers(shrunk.Name, shrunk.Start + at), true);
            return false;
        }
    }
    SayTargetStep(events, texts::ReadBackSame(shrunk.Name));
    return true;
}

}  // namespace

bool WriteShrunkPartition(CopyObserver& events, const JobSession& session, const ShrunkPartition& shrunk) {
    const Handle target = session.Target.Device;
    const Handle file = OpenDevice(shrunk.Path, kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    if (file == kInvalidHandle) {
        SayTargetStep(events, texts::CannotOpenTemporary(shrunk.Name, shrunk.Path, LastError()), true);
        return false;
    }
    const LargeBuffer buffer = AllocateLargeBuffer(kPiece, false);
    bool ok = SeekTo(file, 0) == 0 && SeekTo(target, shrunk.Start) == shrunk.Start;
    // Every byte, zeros too: a zero block may be metadata its file system needs as zeros.
    for (std::int64_t at = 0; ok && at < shrunk.Length; at += kPiece) {
        const std::int64_t count = std::min(kPiece, shrunk.Length - at);
        ok = ReadPiece(file, buffer.get(), count) && WriteDevice(target, buffer.get(), count) == count;
    }
    ok = ok && FlushDevice(target);
    const std::uint32_t code = LastError();
    if (!ok) {
        CloseDevice(file);
        SayTargetStep(events, texts::CannotWriteShrunk(shrunk.Name, code), true);
        return false;
    }
    SayTargetStep(events, texts::ShrunkWritten(shrunk.Name, shrunk.Length));
    // The copy's verify compared what lies before the partition; the partition is
    // compared here.
    const bool verified = !session.VerifyAfterWrite || ReadBack(events, target, file, shrunk);
    CloseDevice(file);
    return verified;
}

}  // namespace platix
