/*
 * Fits a source disk's last partition onto a smaller target by shrinking its file system in a
 * temporary file. PrepareShrunkPartition must come first: Plan reads the partition table, works
 * out the new end, copies the partition into the file and lets the file system's own tools check,
 * measure and shrink it there. WriteShrunkPartition later copies that file to the partition's
 * place on the target and, if asked, reads it back. The ShrunkPartition carries place, length and
 * file path between the two and deletes the file when destroyed, so it must outlive the write.
 */
#include "copy/shrunk_partition.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "base/file_system_signature.h"
#include "copy/copy_front_end.h"
#include "job/job_session.h"
#include "image/image_reader.h"
#include "copy/stop_request.h"
#include "job/target_steps.h"
#include "device/error_text.h"
#include "device/large_buffer.h"
#include "usage/disk_table.h"
#include "usage/partition_reader.h"

namespace platix {
namespace {

// Unit of copying, of comparing and of the holes: a piece is left out of the temporary file only
// when all of its bytes are zero.
constexpr std::int64_t kPiece = 1024 * 1024;

// The number that follows `label` in a tool's output; -1 when it is not there.
std::int64_t NumberAfter(const std::string& output, const std::string& label) {
    // "You might resize at 52428800 bytes" gives 52428800 for the label "You might resize at". The
    // value starts at -1, so a label with no digit after it also gives -1, not 0.
    const std::size_t at = output.find(label);
    if (at == std::string::npos) return -1;
    std::size_t k = at + label.size();
    while (k < output.size() && output[k] == ' ') ++k;
    std::int64_t value = -1;
    for (; k < output.size() && output[k] >= '0' && output[k] <= '9'; ++k)
        value = (value < 0 ? 0 : value * 10) + (output[k] - '0');
    return value;
}

// The bytes of the source's disk, whatever holds it.
class SourceBytes {
public:
    // At most one reader is set. A kind that is none of these three leaves both empty, which
    // Usable reports and Read answers with false.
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
    // Two 32-bit draws make 64 bits, written as 16 hex digits with the highest four bits first (a
    // shift of 60 for the first digit, 0 for the last).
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
    // Ranges in `used` count from the partition's start: p.Start is added for reading the source,
    // and the bare offset is the place in the file. The file is opened unshared and closed again
    // before the tools work on it.
    const Handle file = OpenDevice(p.Path, kGenericRead | kGenericWrite, kShareNone, kCreateAlways,
                                   kFileAttributeNormal);
    if (file == kInvalidHandle) {
        SayTargetStep(events, p.Name + ": 无法创建临时文件 " + p.Path + ": " + ErrorText(LastError()), true);
        return false;
    }
    // An empty set means the whole partition, so a caller that mapped the usage and found nothing
    // must not pass it empty.
    ByteRanges wanted = used;
    if (wanted.Empty()) wanted.Add(0, partitionBytes);
    const LargeBuffer buffer = AllocateLargeBuffer(kPiece, false);
    bool ok = true;
    for (const ByteRange& range : wanted.Ranges()) {
        // A stop request is looked at before each piece. Since zero pieces are not written, the
        // file position can lag behind `at`, so each write seeks first.
        for (std::int64_t at = range.Start; ok && at < range.End(); at += kPiece) {
            const std::int64_t count = std::min(kPiece, range.End() - at);
            front.ProcessEvents();
            if (stop.Raised()) {
                SayTargetStep(events, p.Name + ": 已停止, 未写入目标.", true);
                ok = false;
            } else if (!source.Read(p.Start + at, buffer.get(), count)) {
                SayTargetStep(events, p.Name + ": 无法读取源的分区 (偏移 " + std::to_string(p.Start + at) + "): " +
                                ErrorText(LastError()), true);
                ok = false;
            } else if (!IsAllZero(buffer.get(), count) &&
                       (SeekTo(file, at) != at || WriteDevice(file, buffer.get(), count) != count)) {
                SayTargetStep(events, p.Name + ": 无法写入临时文件 " + p.Path + ": " + ErrorText(LastError()), true);
                ok = false;
            }
        }
        if (!ok) break;
    }
    // The file is as long as the partition, holes included.
    if (ok && (SeekTo(file, partitionBytes) != partitionBytes || !TruncateDevice(file) || !FlushDevice(file))) {
        SayTargetStep(events, p.Name + ": 无法写入临时文件 " + p.Path + ": " + ErrorText(LastError()), true);
        ok = false;
    }
    CloseDevice(file);
    return ok;
}

// The file system's own check, then the least room its data needs (-1 when the
// tool does not say), in bytes.
bool CheckAndMeasure(CopyObserver& events, const ShrunkPartition& p, const std::string& fs,
                     const std::vector<std::uint8_t>& head, std::int64_t& needed) {
    // Runs on the temporary file, so repairs made by the check never touch the source.
    std::string output;
    if (fs == "ntfs") {
        if (!RunTargetTool(events, p.Name, {"ntfsresize", "--info", "--no-progress-bar", p.Path}, output)) return false;
        // ntfsresize prints this figure in bytes, so it needs no conversion.
        needed = NumberAfter(output, "You might resize at");
        return true;
    }
    // e2fsck exits with 1 when it corrected errors, which is no failure here, hence the trailing
    // 1. The forced check also has to precede Shrink, as resize2fs refuses to resize a file system
    // that was not freshly checked.
    if (!RunTargetTool(events, p.Name, {"e2fsck", "-f", "-y", p.Path}, output, 1)) return false;
    if (!RunTargetTool(events, p.Name, {"resize2fs", "-P", p.Path}, output)) return false;
    const std::int64_t blocks = NumberAfter(output, "Estimated minimum size of the filesystem:");
    // The ext superblock starts at byte 1024 and keeps the block size as a shift at its byte 24,
    // hence 1048: a shift of 2 gives 1024 << 2 = 4096. The cap of 6 (64 KiB) keeps a damaged value
    // from shifting out of range.
    const std::int64_t blockSize = std::int64_t{1024} << std::min<int>(head[1048], 6);
    needed = blocks < 0 ? -1 : blocks * blockSize;
    return true;
}

// Shrinks the file system inside the file to p.Length. The tools are not asked whether the data
// fits; Plan has compared the measured minimum before.
bool Shrink(CopyObserver& events, const ShrunkPartition& p, const std::string& fs) {
    std::string output;
    if (fs == "ntfs") {
        if (!RunTargetTool(events, p.Name,
                 {"ntfsresize", "--force", "--no-progress-bar", "--size", std::to_string(p.Length), p.Path}, output))
            return false;
        // ntfsresize leaves the volume marked for a check by Windows; it checked the
        // volume itself before and after.
        return RunTargetTool(events, p.Name, {"ntfsfix", "--clear-dirty", p.Path}, output);
    }
    // The division rounds down, so the file system never reaches past the partition: 2047 sectors
    // of 512 bytes are 1048064 bytes and become 1023K.
    return RunTargetTool(events, p.Name, {"resize2fs", p.Path, std::to_string(p.Length / 1024) + "K"}, output) &&
           RunTargetTool(events, p.Name, {"e2fsck", "-f", "-y", p.Path}, output, 1);
}

}  // namespace

// Path stays empty until Plan has passed its checks and is about to create the file, so an early
// refusal deletes nothing.
ShrunkPartition::~ShrunkPartition() {
    if (!Path.empty()) DeleteDeviceFile(Path);
}

namespace {

// True with `shrunk` empty means there is nothing to shrink; true with it set means the file is
// ready to write. On false it may be half filled, and the caller must reset it.
bool Plan(CopyObserver& events, CopyFrontEnd& front, StopRequest& stop, const JobSession& session,
          std::optional<ShrunkPartition>& shrunk) {
    const SourceEndpoint& source = session.Source;
    const TargetEndpoint& target = session.Target;
    if (!session.ShrinkLast || target.Kind != EndpointKind::Disk || target.Bytes <= 0 || target.Bytes >= source.Bytes)
        return true;
    if (source.Kind == EndpointKind::Stream) {
        SayTargetStep(events, "无法收缩最后一个分区: 来自管道的源只能按顺序读一次.", true);
        return false;
    }
    SourceBytes bytes(source);
    // The target's sector size serves both to read the source's table and to turn sectors into
    // bytes, so the partition's bounds and the new end count in the same unit.
    const std::uint32_t ss = target.SectorSize ? target.SectorSize : 512;
    DiskTable table;
    std::string why;
    if (!bytes.Usable() ||
        !ReadDiskTable([&](std::int64_t offset, void* data, std::int64_t count) { return bytes.Read(offset, data, count); },
                       ss, source.Bytes, table, why)) {
        SayTargetStep(events, "无法收缩最后一个分区: 无法读取源的分区表" + (why.empty() ? std::string(".") : ": " + why), true);
        return false;
    }
    if (table.Kind == TableKind::None || table.Partitions.empty()) {
        SayTargetStep(events, "无法收缩最后一个分区: 源没有可读的分区表.", true);
        return false;
    }
    if (table.RequiredBytes() <= target.Bytes) {
        SayTargetStep(events, "每个分区都在目标之内: 无需收缩.");
        return true;
    }
    // The last partition is the one that ends furthest out, which need not be the one with the
    // highest number.
    const auto last = std::max_element(table.Partitions.begin(), table.Partitions.end(),
                                       [](const TablePartition& a, const TablePartition& b) { return a.Last < b.Last; });
    // Where the partition may end now: the GPT's backup copy takes the disk's last
    // sectors; an MBR entry counts at most 2^32 - 1 sectors.
    const std::int64_t sectors = target.Bytes / ss;
    // A GPT target of 1000000 sectors with 32 sectors of entries gives 1000000 - 2 - 32 = 999966:
    // the entries' backup takes 999967 to 999998 and the header's backup 999999.
    const std::int64_t lastSector = table.Kind == TableKind::Gpt ? sectors - 2 - table.EntrySectors()
                                                           : std::min<std::int64_t>(sectors - 1, last->First + 0xFFFFFFFFLL - 1);
    ShrunkPartition& p = shrunk.emplace();
    p.Start = last->First * ss;
    p.LastSector = lastSector;
    // Zero or negative when the partition starts at or beyond the target's usable end; the 64 KiB
    // minimum below refuses that too.
    p.Length = (lastSector - last->First + 1) * ss;
    std::string name = "分区 " + std::to_string(last->Number);
    // MBR entries are 16 bytes each from offset 446, with the type in the fifth byte: for
    // partition 2 that is 446 + 16 + 4 = 466. The three types are extended partitions, which hold
    // other partitions and no file system of their own.
    const bool extended = table.Kind == TableKind::Mbr && [&] {
        const std::uint8_t type = table.Mbr[446 + static_cast<std::size_t>(last->Number - 1) * 16 + 4];
        return type == 0x05 || type == 0x0F || type == 0x85;
    }();
    // Only the last partition changes, so every other one must end before it starts; one that
    // overlaps it is refused as well.
    const bool othersFit = std::all_of(table.Partitions.begin(), table.Partitions.end(), [&](const TablePartition& o) {
        return o.Number == last->Number || o.Last < last->First;
    });
    if (extended || !othersFit || p.Length < 64 * 1024) {
        // Start of the partition, plus the 64 KiB minimum, plus the tail kept for the table's
        // backup. With a start of 1048576 and a GPT tail of 33 sectors of 512 bytes: 1048576 +
        // 65536 + 16896 = 1131008 bytes.
        const std::int64_t need = last->First * ss + 64 * 1024 + (target.Bytes - (lastSector + 1) * ss);
        SayTargetStep(events, "无法收缩" + name + ": " +
                        (extended ? std::string("它是扩展分区, 不支持收缩.")
                                  : "它前面的分区和分区表已需要至少 " + FormatSize(need) + ", 目标只有 " +
                                        FormatSize(target.Bytes) + "."),
            true);
        return false;
    }
    // Enough to recognize the file system, and it includes the ext superblock from which
    // CheckAndMeasure takes the block size.
    std::vector<std::uint8_t> head(4096, 0);
    if (!bytes.Read(p.Start, head.data(), static_cast<std::int64_t>(head.size()))) {
        SayTargetStep(events, "无法收缩" + name + ": 无法读取源的分区: " + ErrorText(LastError()), true);
        return false;
    }
    const std::string fs = FileSystemOfFirstBytes(head.data(), head.size());
    p.Name = name + " (" + (fs.empty() ? "未知" : fs) + ")";
    // The rfind at position 0 is a prefix test, so each name that starts with "ext" passes. An
    // unsupported file system is refused before any temporary file exists.
    if (fs != "ntfs" && fs.rfind("ext", 0) != 0) {
        SayTargetStep(events, p.Name + ": 不支持收缩此文件系统 (支持 ext2/3/4 和 NTFS), 未写入目标.", true);
        return false;
    }
    const std::int64_t partitionBytes = (last->Last - last->First + 1) * ss;
    // A disk source copies what its file systems use (mapped now: the job maps
    // them again for itself); the rest stays holes.
    ByteRanges used;
    SourceUsage usage;
    std::string unmapped;
    if (source.Kind == EndpointKind::Disk && !session.AllSectors && session.ProbeUsage &&
        session.ProbeUsage(source.Device, source.Bytes, static_cast<std::uint32_t>(source.SectorSize()), usage,
                           unmapped)) {
        // Usage is mapped in disk offsets; cut to the partition and moved to its start, a range at
        // 1114112 in a partition at 1048576 becomes 65536.
        const ByteRanges inside = usage.Used.Clip(p.Start, partitionBytes);
        for (const ByteRange& r : inside.Ranges())
            used.Add(r.Start - p.Start, r.Length);
        // An empty set would make TakePartition copy everything, so a partition without used
        // ranges gets its first 4096 bytes instead.
        if (used.Empty()) used.Add(0, head.size());
    }
    // An upper bound, since zero pieces take no room. If the free space can't be found out, the
    // check is skipped and a full folder shows up as a failed write.
    const std::int64_t room = used.Empty() ? partitionBytes : used.TotalBytes();
    std::int64_t free = 0;
    const std::string folder = TemporaryFolder();
    if (FreeBytes(folder, free) && free < room + kPiece) {
        SayTargetStep(events, p.Name + ": 临时文件夹 " + folder + " 只有 " + FormatSize(free) + " 可用, 分区需要 " +
                        FormatSize(room) + "; 请用 TMPDIR 指定另一个文件夹. 未写入目标.",
            true);
        return false;
    }
    // From here on the destructor removes the file, whichever step fails.
    p.Path = TemporaryName();
    SayTargetStep(events, p.Name + ": 分区 (" + FormatSize(partitionBytes) + ") 放不下目标, 先复制到临时文件 " + p.Path +
                    " 收缩到 " + FormatSize(p.Length) + "...");
    bool ready = TakePartition(events, front, stop, bytes, p, partitionBytes, used);
    // Stays -1 when the tool's output had no figure; the comparison below then lets the shrink go
    // ahead, and the tool itself decides.
    std::int64_t needed = -1;
    if (ready) {
        SayTargetStep(events, p.Name + ": 检查文件系统...");
        ready = CheckAndMeasure(events, p, fs, head, needed);
    }
    if (ready && needed > p.Length) {
        SayTargetStep(events, p.Name + ": 无法收缩到 " + FormatSize(p.Length) + ": 其数据至少需要 " + FormatSize(needed) +
                        ", 目标还差 " + FormatSize(needed - p.Length) + " (" + std::to_string(needed - p.Length) +
                        " 字节).",
            true);
        ready = false;
    }
    if (ready) {
        SayTargetStep(events, p.Name + ": 收缩文件系统...");
        ready = Shrink(events, p, fs);
    }
    if (!ready) {
        SayTargetStep(events, p.Name + ": 文件系统未能收缩, 未写入目标.", true);
        return false;
    }
    SayTargetStep(events, p.Name + ": 文件系统已收缩到 " + FormatSize(p.Length) + ".");
    return true;
}

}  // namespace

bool PrepareShrunkPartition(CopyObserver& events, CopyFrontEnd& front, StopRequest& stop, const JobSession& session,
                            std::optional<ShrunkPartition>& shrunk) {
    // Drops what an earlier run left, its temporary file included.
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
    // Only the missing end is filled: a read of 1048576 bytes that yields 4096 gets 1044480 zeros.
    // A negative result is an error and leaves the buffer alone.
    if (read >= 0 && read < count) std::memset(data + read, 0, static_cast<std::size_t>(count - read));
    return read >= 0;
}

// Reads the partition back from the target's device and compares it with the file.
bool ReadBack(CopyObserver& events, Handle target, Handle file, const ShrunkPartition& shrunk) {
    const LargeBuffer expected = AllocateLargeBuffer(kPiece, false), found = AllocateLargeBuffer(kPiece, false);
    // The cache is dropped so that the comparison sees what the device holds, not the data just
    // written. Both handles stand at the end after writing and must go back.
    if (!DropDeviceCache(target) || SeekTo(file, 0) != 0 || SeekTo(target, shrunk.Start) != shrunk.Start) {
        SayTargetStep(events, shrunk.Name + ": 无法读回收缩后的分区: " + ErrorText(LastError()), true);
        return false;
    }
    for (std::int64_t at = 0; at < shrunk.Length; at += kPiece) {
        const std::int64_t count = std::min(kPiece, shrunk.Length - at);
        // The target has to deliver the full count; a short read is acceptable only from the
        // temporary file.
        if (!ReadPiece(file, expected.get(), count) || ReadDevice(target, found.get(), count) != count) {
            SayTargetStep(events, shrunk.Name + ": 无法读回收缩后的分区: " + ErrorText(LastError()), true);
            return false;
        }
        if (std::memcmp(expected.get(), found.get(), static_cast<std::size_t>(count)) != 0) {
            SayTargetStep(events, shrunk.Name + ": 校验失败: 目标上收缩后的分区与写入的数据不一致 (偏移 " +
                            std::to_string(shrunk.Start + at) + " 起).",
                true);
            return false;
        }
    }
    SayTargetStep(events, shrunk.Name + ": 校验完成: 收缩后的分区与写入的数据一致.");
    return true;
}

}  // namespace

bool WriteShrunkPartition(CopyObserver& events, const JobSession& session, const ShrunkPartition& shrunk) {
    const Handle target = session.Target.Device;
    const Handle file = OpenDevice(shrunk.Path, kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    if (file == kInvalidHandle) {
        SayTargetStep(events, shrunk.Name + ": 无法打开临时文件 " + shrunk.Path + ": " + ErrorText(LastError()), true);
        return false;
    }
    const LargeBuffer buffer = AllocateLargeBuffer(kPiece, false);
    // Both handles are positioned once and then advance together, piece by piece.
    bool ok = SeekTo(file, 0) == 0 && SeekTo(target, shrunk.Start) == shrunk.Start;
    // Every byte, zeros too: a zero block may be metadata its file system needs as zeros.
    for (std::int64_t at = 0; ok && at < shrunk.Length; at += kPiece) {
        const std::int64_t count = std::min(kPiece, shrunk.Length - at);
        ok = ReadPiece(file, buffer.get(), count) && WriteDevice(target, buffer.get(), count) == count;
    }
    ok = ok && FlushDevice(target);
    // Taken before CloseDevice, which could replace the error. The loop and the flush stop at the
    // first failure, so no later call of theirs overwrites it.
    const std::uint32_t code = LastError();
    if (!ok) {
        CloseDevice(file);
        SayTargetStep(events, shrunk.Name + ": 无法把收缩后的分区写入目标: " + ErrorText(code), true);
        return false;
    }
    SayTargetStep(events, shrunk.Name + ": 收缩后的分区已写入目标 (" + FormatSize(shrunk.Length) + ").");
    // The copy's verify compared what lies before the partition; the partition is
    // compared here.
    const bool verified = !session.VerifyAfterWrite || ReadBack(events, target, file, shrunk);
    // Only the file is closed; the target's handle belongs to the session.
    CloseDevice(file);
    return verified;
}

}  // namespace platix
