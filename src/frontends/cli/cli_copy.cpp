// copy and check: the same job the desktop program runs on Start, headless.
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/app_scan.h"
#include "catalogue/selection_rules.h"
#include "frontends/cli/cli_commands.h"
#include "frontends/cli/cli_console.h"
#include "frontends/cli/cli_front_end.h"
#include "frontends/cli/cli_refusal.h"
#include "shell/app_copy.h"
#include "shell/copy_endpoints.h"
#include "copy/copy_loop.h"
#include "copy/copy_texts.h"
#include "image/image_format.h"
#include "copy/rescue_map.h"
#include "job/job_texts.h"
#include "job/target_table.h"
#include "device/device_io.h"
#include "shell/event_log.h"
#include "shell/name_problems.h"

namespace platix::cli {
namespace {

// Ends a command early with an exit code and a message for standard error.
struct CommandFailed {
    int code;
    std::string message;
};

[[noreturn]] void Refuse(const NameProblem& problem, const std::string& hint = {}) {
    throw CommandFailed{ExitCodeOf(problem.Kind), RefusalText(problem) + hint};
}

// A file that cannot be opened or created: the open's words and the system's reason.
[[noreturn]] void RefuseFile(const std::string& text, std::uint32_t code) {
    throw CommandFailed{ExitCodeOf(FailureOfCode(code)), text};
}

constexpr const char* kListHint = " (platix-cli list 列出可用的磁盘)";

bool IsNumber(const std::string& s) {
    if (s.empty() || s.size() > 3) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The disk entry of `table` named by a number from `list` or by its device path,
// also through a link to it: numbers shift when a disk goes, /dev/disk/by-id names do not.
std::optional<std::int64_t> FindDisk(const DriveTable& table, std::int64_t count, const std::string& name) {
    const std::string resolved = CanonicalPath(name);
    for (std::int64_t k = 1; k < count; ++k) {
        const TDeviceTable& e = table[k];
        if ((IsNumber(name) && std::to_string(e.DeviceNumber) == name) || e.DevicePath == name ||
            e.DevicePath == resolved)
            return k;
    }
    return std::nullopt;
}

std::int64_t SourceBytesOf(const TDeviceTable& source) {
    return source.IsFile ? source.FileSize : source.IdentifyData.LBA * source.IdentifyData.SectorSize;
}

// Disk numbers, Linux device nodes and Windows device names ("\\.\PhysicalDrive1").
bool LooksLikeDevice(const std::string& name) {
    return IsNumber(name) || name.rfind("/dev/", 0) == 0 || name.rfind("\\\\.\\", 0) == 0;
}

// Whether `name` can only mean a disk: a number, a device name or an existing device node.
bool NamesADisk(const std::string& name) { return LooksLikeDevice(name) || NamesADevice(name); }

// The tables as a scan that found no disk leaves them: the file entry alone.
void ClearTables(DriveCatalogue& c) {
    c.SourceTable.Clear();
    c.SourceTable[1] = EmptyFileEntry();
    c.SourceTableCount = 1;
    c.TargetTable.Clear();
    c.TargetTable[1] = EmptyFileEntry();
    c.TargetTableCount = 1;
}

bool FileExists(const std::string& path) {
    const Handle h = OpenDevice(path, 0, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) return LastError() != kErrorFileNotFound && LastError() != 3;
    CloseDevice(h);
    return true;
}

void ThrowIfFailed(const CopyOpenResult& opened);

// Standard input as the source: its handle and the bytes read to see what it holds.
struct InputStream {
    Handle Device = kInvalidHandle;
    std::vector<std::uint8_t> Head;
    ~InputStream() {
        if (Device != kInvalidHandle) CloseDevice(Device);
    }
};

// A compressed image when the stream starts with an image header, raw data of
// `size` bytes otherwise. The terminal, an empty stream and data without a size
// are refused before anything is written.
// `input` may come open already (another program's output).
void ChooseStreamSource(AppState& app, InputStream& input, long long size, std::ostream& err) {
    if (input.Device == kInvalidHandle) {
        if (IsTerminal(0)) throw CommandFailed{kExitUsage, "请将镜像通过管道输入"};
        input.Device = StandardStream(0);
    }
    if (input.Device == kInvalidHandle)
        throw CommandFailed{kExitCannotOpen, "无法读取标准输入: " + ErrorText(LastError())};
    input.Head.resize(static_cast<std::size_t>(kImageHeaderSize));
    const std::int64_t n = ReadDevice(input.Device, input.Head.data(), kImageHeaderSize);
    if (n < 0 || (n < kImageHeaderSize && LastError() != kErrorSuccess))
        throw CommandFailed{kExitTerminated, "无法读取标准输入: " + ErrorText(LastError())};
    if (n == 0) throw CommandFailed{kExitTerminated, "输入流为空: 标准输入没有任何数据."};
    input.Head.resize(static_cast<std::size_t>(n));
    TDeviceTable entry;
    if (IsImageHeader(input.Head.data(), n, entry)) {
        if (size >= 0) err << "标准输入是压缩镜像, 其标头给出大小; --size 不起作用.\n";
    } else {
        if (size < 0)
            throw CommandFailed{kExitTerminated,
                                "标准输入不是压缩镜像 (没有镜像标头); 原始数据请用 --size 字节数 给出其大小."};
        DescribeRawData("-", size, entry);
    }
    entry.FilePath = "-";
    DriveCatalogue& c = app.Catalogue;
    c.SourceTable[c.SourceTableCount] = entry;
    c.SourceSelection = c.SourceTableCount;
}

// Opens the stream source chosen above: the endpoint takes the handle and the head.
void OpenStreamSource(AppState& app, InputStream& input) {
    const DriveCatalogue& c = app.Catalogue;
    const TDeviceTable& entry = c.SourceTable[c.SourceSelection];
    app.Source = SourceEndpointOf(entry, "标准输入");
    app.Source.Kind = EndpointKind::Stream;
    app.Source.Records = entry.IsCompressed;
    app.Source.Device = std::exchange(input.Device, kInvalidHandle);
    app.Source.StreamHead = std::move(input.Head);
    CopySession& session = app;
    ThrowIfFailed(OpenCopySource(session));
}

void ChooseSource(AppState& app, const std::string& name) {
    DriveCatalogue& c = app.Catalogue;
    if (auto disk = FindDisk(c.SourceTable, c.SourceTableCount, name)) {
        c.SourceSelection = *disk;
    } else if (LooksLikeDevice(name) || NamesADevice(name)) {
        const NameProblem problem = WhyNoDisk(name, IsNumber(name));
        Refuse(problem, problem.Kind == NameFailure::Missing ? kListHint : "");
    } else {
        const std::optional<TDeviceTable> entry = ProbeSourceImage(name, ProbeImageFile);
        if (!entry) Refuse(WhyNoImage(name));
        c.SourceTable[c.SourceTableCount] = *entry;
        c.SourceSelection = c.SourceTableCount;
    }
    if (!HasSectors(c.Source()))
        throw CommandFailed{kExitCannotOpen, "无法访问此设备, 因为它小于 1 个扇区 (512 字节)."};
}

// Selects the target. True when it is an existing file the user agreed to replace;
// that file keeps its name and content until the copy ends done. A job that goes
// on from a map (`resume`) needs the file it wrote before and adds to it.
bool ChooseTarget(AppState& app, const std::string& name, bool assumeYes, bool resume, bool shrink, std::ostream& err) {
    DriveCatalogue& c = app.Catalogue;
    const TDeviceTable& source = c.Source();
    if (IsStandardStreamName(name)) return false;
    if (auto disk = FindDisk(c.TargetTable, c.TargetTableCount, name)) {
        if (TargetTooSmall(source, c.TargetTable[*disk])) {
            // A smaller disk still takes the source when every partition ends within it.
            // With --shrink, also when the partitions before the last one fit: the job
            // then finds out whether the last one's file system shrinks enough.
            std::int64_t beforeLast = 0;
            const std::int64_t needed = PartitionedBytes(source, &beforeLast);
            const TDeviceTable& target = c.TargetTable[*disk];
            const bool shrinkMayHelp =
                needed > 0 && beforeLast > 0 && beforeLast < target.IdentifyData.LBA * target.IdentifyData.SectorSize;
            if (TargetTooSmall(source, target, needed) && !(shrink && shrinkMayHelp))
                throw CommandFailed{kExitNotStarted,
                                    TargetTooSmallText(source, target, needed) + " 未写入任何数据." +
                                        (shrinkMayHelp ? " (最后一个分区的文件系统也许可以收缩: 可试 --shrink)" : "")};
        }
        // A stream's table cannot be read ahead of the copy.
        const std::string otherSectors =
            IsStandardStreamName(source.FilePath) ? "" : OtherSectorSizeText(source, c.TargetTable[*disk]);
        if (!otherSectors.empty()) throw CommandFailed{kExitNotStarted, otherSectors + " 未写入任何数据."};
        c.TargetSelection = *disk;
        return false;
    }
    if (TargetIsSourceDisk(source, name) ||
        (!source.IsFile && IsNumber(name) && name == std::to_string(source.DeviceNumber)))
        throw CommandFailed{kExitUsage, "目标不能是源磁盘: " + name};
    if (LooksLikeDevice(name) || NamesADevice(name)) {
        const NameProblem problem = WhyNoDisk(name, IsNumber(name));
        Refuse(problem, problem.Kind == NameFailure::Missing ? kListHint : "");
    }
    if (TargetIsSourceFile(source, name))
        throw CommandFailed{kExitUsage, "目标不能是源文件: " + name};

    if (resume && IsCompressedImageName(name))
        throw CommandFailed{kExitUsage, "压缩镜像的记录按顺序写入, 无法按映射文件补读: " + name +
                                            " (继续救援请使用原始镜像或磁盘, 或换一个映射文件名重新开始)"};
    const bool exists = FileExists(name);
    if (resume && !exists && !IsNullTargetName(name))
        throw CommandFailed{kExitNotFound, "映射文件描述的目标不存在, 无法继续: " + name};

    // Found out now rather than at the first write: a folder, a read-only file
    // system, a folder or file without write rights.
    const TrialCreation writable = exists ? TrialOpenForWriting(name) : TrialCreateImageFile(name);
    if (!writable.Created)
        RefuseFile(std::string(kOpenFailedCaption) + ": " + OpenTargetFailedText(writable.Code) + " (" + name + ")",
                   writable.Code);
    if (exists && !resume) {
        bool replace = assumeYes;
        if (!replace && IsTerminal(0))
            replace = AskYesNo(std::cin, err, name + " 已存在. 要替换它吗?");
        if (!replace) throw CommandFailed{kExitNotStarted, "目标文件已存在, 未替换: " + name + " (使用 --yes 替换)"};
    }
    TDeviceTable& entry = c.TargetTable[c.TargetTableCount];
    entry.FilePath = name;
    entry.IdentifyData.LBA = source.IdentifyData.LBA;
    c.TargetSelection = c.TargetTableCount;
    return exists && !resume;
}

// The map of an earlier job of the same source, when `path` names one: the next job
// reads only what it does not show as copied. A damaged map or one of another
// source stops the command before anything is read.
std::optional<RescueAreas> ReadEarlierMap(const std::string& path, const TDeviceTable& source) {
    if (path.empty() || LooksLikeDevice(path) || NamesADevice(path) || !FileExists(path)) return std::nullopt;
    const Handle h = OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kFileAttributeNormal);
    std::int64_t size = 0;
    if (h == kInvalidHandle || !GetDeviceFileSize(h, size)) {
        const std::uint32_t code = LastError();
        if (h != kInvalidHandle) CloseDevice(h);
        throw CommandFailed{kExitCannotOpen, "无法读取映射文件: " + path + " " + ErrorText(code)};
    }
    constexpr std::int64_t kLongestMap = 64LL * 1024 * 1024;
    std::string text(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, kLongestMap)), '\0');
    const std::int64_t read = ReadDevice(h, text.data(), static_cast<std::int64_t>(text.size()));
    CloseDevice(h);
    if (read != static_cast<std::int64_t>(text.size()) || size > kLongestMap)
        throw CommandFailed{kExitCannotOpen, "无法读取映射文件: " + path};
    if (text.empty()) return std::nullopt;  // an empty file: a new map
    std::string error;
    std::optional<RescueAreas> areas = ParseRescueMap(text, error);
    if (!areas) throw CommandFailed{kExitCannotOpen, "映射文件已损坏: " + path + ": " + error};
    const std::int64_t bytes = SourceBytesOf(source);
    if (areas->Size() != bytes)
        throw CommandFailed{kExitUsage, "映射文件属于另一个源: " + path + " 描述 " + std::to_string(areas->Size()) +
                                            " 字节, 源有 " + std::to_string(bytes) + " 字节"};
    return areas;
}

// A read test's target file (a null sink) is created under its own name and holds
// nothing afterwards, so an existing file of that name waits aside under a free name
// next to it and gets its name back when the command ends, however it ends. Image and
// raw targets need none of this: they are written under a temporary name that
// replaces the old file only when the job ends done.
class ReplacedTarget {
public:
    ReplacedTarget(AppState& app, std::ostream& err) : app_(app), err_(err) {}
    ReplacedTarget(const ReplacedTarget&) = delete;
    ReplacedTarget& operator=(const ReplacedTarget&) = delete;

    void SetAside(const std::string& path) {
        for (int n = 0; n < 1000; ++n) {
            const std::string aside = path + ".platix-old" + (n == 0 ? std::string() : std::to_string(n));
            // The rename never replaces, so a name taken meanwhile is simply skipped.
            if (RenameDeviceFile(path, aside)) {
                path_ = path;
                aside_ = aside;
                return;
            }
            if (LastError() == kErrorFileNotFound) return;  // gone meanwhile: nothing to keep
            if (LastError() != kErrorAlreadyExists) break;
        }
        throw CommandFailed{kExitCannotOpen, "无法替换目标文件: " + path + " " + ErrorText(LastError())};
    }

    ~ReplacedTarget() {
        if (aside_.empty()) return;
        // The new target (if its creation got that far) is removed once it is closed.
        CloseCopyHandles(app_);
        DeleteDeviceFile(path_);
        if (!RenameDeviceFile(aside_, path_))
            err_ << "无法恢复旧的目标文件, 它仍在: " << aside_ << " " << ErrorText(LastError()) << '\n';
    }

private:
    AppState& app_;
    std::ostream& err_;
    std::string path_;
    std::string aside_;
};

int ExitCodeOf(JobResult result, const RescueMap& map) {
    switch (result) {
        case JobResult::Done: return map.Unreadable.empty() && map.AllCopied() ? kExitDone : kExitDoneWithZeros;
        case JobResult::Cancelled: return kExitCancelled;
        case JobResult::Terminated: return kExitTerminated;
        case JobResult::NotStarted: return kExitNotStarted;
    }
    return kExitTerminated;
}

// An AppState whose log goes to standard output and whose fatal errors end the
// command with exit code 74.
struct CliSession {
    CliSession(const Options& options, std::ostream& out, std::ostream& err)
        : front(app, std::cin, err, options.yes, options.progress, options.progressIntervalMs) {
        app.DebugMode = options.debug;
        app.LogSink = [this, &out](const std::string& line) { front.PrintLogLine(out, line); };
        app.FatalHandler = [](const std::string& text, const std::string& caption) {
            throw CommandFailed{kExitCannotOpen, caption + ": " + text};
        };
    }
    ~CliSession() { CloseCopyHandles(app); }

    AppState app;
    CliFrontEnd front;
};

// A source or target that cannot be opened ends the command: 66 when it is not
// there, 74 otherwise.
void ThrowIfFailed(const CopyOpenResult& opened) {
    if (!opened.Opened) RefuseFile(opened.Caption + ": " + opened.Text, opened.Code);
}

// The map file of `copy --map`: created before the job, so that a name that cannot
// be used stops the command before anything is copied, and written when the job
// has ended, whatever its outcome. An existing file of that name is replaced.
class MapFile {
public:
    MapFile(const std::string& path, AppState& app, const std::vector<std::string>& operands) : path_(path) {
        if (path.empty()) return;
        CheckName(path, operands);
        handle_ = OpenDevice(path, kGenericWrite, kShareRead, kCreateAlways, kFileAttributeNormal);
        if (handle_ == kInvalidHandle)
            RefuseFile("无法创建映射文件: " + path + " " + ErrorText(LastError()), LastError());
        map_.SourceBytes = SourceBytesOf(app.Catalogue.Source());
        if (app.ResumeAreas) map_.Areas = *app.ResumeAreas;
    }
    // A command that ends before its job still leaves a valid map: nothing tried.
    ~MapFile() {
        if (handle_ == kInvalidHandle) return;
        WriteRescueMap(handle_, map_);
        CloseDevice(handle_);
    }
    MapFile(const MapFile&) = delete;
    MapFile& operator=(const MapFile&) = delete;

    RescueMap& Map() { return map_; }

    // The map file cannot be the source, the target or a device.
    static void CheckName(const std::string& path, const std::vector<std::string>& operands) {
        for (const std::string& operand : operands)
            if (!LooksLikeDevice(operand) && SameFile(path, operand))
                throw CommandFailed{kExitUsage, "映射文件不能是源或目标: " + path};
        if (LooksLikeDevice(path) || NamesADevice(path)) throw CommandFailed{kExitUsage, "映射文件不能是设备: " + path};
    }

    // False after telling why on `err`.
    bool Write(std::ostream& err) {
        if (handle_ == kInvalidHandle) return true;
        const bool written = WriteRescueMap(handle_, map_);
        if (!written) err << "无法写入映射文件: " << path_ << " " << ErrorText(LastError()) << '\n';
        CloseDevice(handle_);
        handle_ = kInvalidHandle;
        return written;
    }

private:
    std::string path_;
    Handle handle_ = kInvalidHandle;
    RescueMap map_;
};

// What a pipe cannot do: be read back, be written again from a map, seek to the
// records past damage; and standard output that is a terminal gets no binary data.
void CheckStreamOptions(const Options& options, bool fromStream, bool toStream) {
    if (options.raw && !toStream) throw CommandFailed{kExitUsage, "--raw 只用于目标 - (标准输出)"};
    if (options.size >= 0 && !fromStream) throw CommandFailed{kExitUsage, "--size 只用于源 - (标准输入)"};
    if (!fromStream && !toStream) return;
    if (toStream && options.verify) throw CommandFailed{kExitUsage, "无法读回标准输出, 不能校验 (--verify)"};
    if (!options.mapPath.empty()) throw CommandFailed{kExitUsage, "源或目标为 - 时不能使用 --map"};
    if (fromStream && options.ignoreDamage) throw CommandFailed{kExitUsage, "源为 - 时不能使用 --ignore-damage"};
    if (toStream && IsTerminal(1))
        throw CommandFailed{kExitUsage, "标准输出是终端: 请将镜像通过管道传给其他程序或重定向到文件"};
}

// Standard output as the target: a compressed image unless `raw`.
void ChooseStreamTarget(AppState& app, bool raw) {
    DriveCatalogue& c = app.Catalogue;
    TDeviceTable& entry = c.TargetTable[c.TargetTableCount];
    entry = EmptyFileEntry();
    entry.FilePath = "-";
    entry.IsCompressed = !raw;
    entry.IdentifyData.LBA = c.Source().IdentifyData.LBA;
    c.TargetSelection = c.TargetTableCount;
}

int Guarded(std::ostream& err, const auto& body) {
    try {
        return body();
    } catch (const CommandFailed& failed) {
        err << failed.message << '\n';
        return failed.code;
    }
}

}  // namespace

int RunCopy(const Options& options, std::ostream& out, std::ostream& err) {
    return RunCopyFrom(options, kInvalidHandle, out, err);
}

int RunCopyFrom(const Options& options, Handle stream, std::ostream& out, std::ostream& err) {
    InputStream input;
    input.Device = stream;
    return Guarded(err, [&] {
        const bool fromStream = IsStandardStreamName(options.operands[0]);
        const bool toStream = IsStandardStreamName(options.operands[1]);
        CheckStreamOptions(options, fromStream, toStream);
        // Standard output carries the data: the log goes to standard error with the rest.
        CliSession session(options, toStream ? err : out, err);
        AppState& app = session.app;
        app.Level = options.fast ? CompressionLevel::Fast : CompressionLevel::Exact;
        // The disks are scanned only when one is named: a file-to-file job needs no scan.
        const bool disks = NamesADisk(options.operands[0]) || NamesADisk(options.operands[1]);
        // The scans look at every disk of the machine: their debug lines (a search for
        // volumes per disk, twice) would bury the job's own, so --debug starts after them.
        app.DebugMode = false;
        if (disks) ScanSourceTable(app);
        else ClearTables(app.Catalogue);
        if (fromStream)
            ChooseStreamSource(app, input, options.size, err);
        else
            ChooseSource(app, options.operands[0]);
        if (disks) ScanTargetTable(app, app.Catalogue.SourceSelection);
        app.DebugMode = options.debug;
        if (!options.mapPath.empty()) MapFile::CheckName(options.mapPath, options.operands);
        app.ResumeAreas = ReadEarlierMap(options.mapPath, app.Catalogue.Source());
        if (app.ResumeAreas && options.verify)
            throw CommandFailed{kExitUsage, "按映射文件继续时不能使用 --verify"};
        if (options.maxReadErrors >= 0) app.Rescue.MaxReadErrors = options.maxReadErrors;
        if (options.maxTimeMs >= 0) app.Rescue.MaxTimeMs = options.maxTimeMs;
        app.Rescue.Scrape = !options.noScrape;
        app.IgnoreDamage = options.ignoreDamage;
        const bool replace =
            ChooseTarget(app, options.operands[1], options.yes, app.ResumeAreas.has_value(), options.shrink, err);
        if (toStream) ChooseStreamTarget(app, options.raw);
        if (options.fast && !(toStream ? !options.raw : IsCompressedImageName(options.operands[1])))
            err << "--fast 只影响压缩镜像 (.imgc) 目标; 此目标不压缩, 该选项不起作用.\n";
        MapFile map(options.mapPath, app, options.operands);
        app.VerifyAfterWrite = options.verify;
        app.AllSectors = options.allSectors;
        app.ZeroFree = options.zeroFree;
        app.GrowLast = options.grow;
        app.NewIds = options.newIds;
        app.ShrinkLast = options.shrink;
        if (options.shrink && fromStream) throw CommandFailed{kExitUsage, "源为 - 时不能使用 --shrink"};
        LogRunHeader(app);
        if (fromStream)
            OpenStreamSource(app, input);
        else
            ThrowIfFailed(OpenCopySource(app));
        ReplacedTarget replaced(app, err);
        if (replace && IsNullTargetName(options.operands[1]))
            replaced.SetAside(options.operands[1]);
        ThrowIfFailed(OpenCopyTarget(app));
        // A target that cannot be read back from its device cannot be verified:
        // refused before anything is written, not after the copy.
        if (options.verify && app.Target.KeepsBlocks() && !DropDeviceCache(app.Target.Device))
            throw CommandFailed{kExitUsage, "无法从设备读回目标, 不能校验 (--verify): " + ErrorText(LastError())};
        InstallStopSignals();
        const JobResult result = StartCopy(app, session.front, map.Map());
        int code = ExitCodeOf(result, map.Map());
        // The copy is complete; a step asked for on top of it was not done. Zeroed
        // sectors (4) say more about the target and keep their code.
        if (result == JobResult::Done && !app.StepsNotDone.empty()) {
            err << "复制已完成, 但所要求的步骤未能完成:\n";
            for (const JobEvent& step : app.StepsNotDone) err << "  " << JobEventText(step) << '\n';
            if (code == kExitDone) code = kExitStepNotDone;
        }
        if (app.Target.Kind == EndpointKind::Disk && (result == JobResult::Terminated || result == JobResult::Cancelled))
            err << "目标磁盘的数据不完整, 不能使用: " << app.Target.Name << '\n';
        // A copy whose map is missing is not done as asked.
        const bool mapWritten = map.Write(err);
        return mapWritten || (code != kExitDone && code != kExitDoneWithZeros && code != kExitStepNotDone)
                   ? code
                   : int{kExitTerminated};
    });
}

int RunCheck(const Options& options, std::ostream& out, std::ostream& err) {
    return Guarded(err, [&] {
        CliSession session(options, out, err);
        AppState& app = session.app;
        DriveCatalogue& c = app.Catalogue;
        const std::string& path = options.operands[0];
        if (LooksLikeDevice(path) || NamesADevice(path))
            throw CommandFailed{kExitUsage, "check 只检查镜像文件: " + path};
        c.SourceTableCount = 1;
        ChooseSource(app, path);
        // A target named null.img receives nothing, so no file is created for it.
        c.TargetTable[1] = EmptyFileEntry();
        c.TargetTable[1].FilePath = "null.img";
        c.TargetTableCount = 1;
        c.TargetSelection = 1;
        app.Target = TargetEndpointOf(c.TargetTable[1]);
        LogRunHeader(app);
        ThrowIfFailed(OpenCopySource(app));
        LogLine(app, "源: " + app.Source.Name);
        InstallStopSignals();
        const CopyOutcome outcome = RunCopy(app, session.front);
        return outcome == CopyOutcome::Done ? kExitDone
               : outcome == CopyOutcome::Cancelled ? kExitCancelled
                                                   : kExitTerminated;
    });
}

}  // namespace platix::cli
