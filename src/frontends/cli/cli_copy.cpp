// copy and check: the same job the desktop program runs on Start, headless.
#include <algorithm>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/selection_rules.h"
#include "frontends/cli/cli_commands.h"
#include "frontends/cli/cli_console.h"
#include "frontends/cli/cli_front_end.h"
#include "frontends/cli/cli_operands.h"
#include "frontends/cli/cli_refusal.h"
#include "frontends/cli/cli_texts.h"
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

// A name that looks like a disk but is none of the list.
[[noreturn]] void RefuseDisk(const std::string& name) {
    const NameProblem problem = WhyNoDisk(name, IsDiskNumber(name));
    Refuse(problem, problem.Kind == NameFailure::Missing ? Text(CliText::ListHint) : "");
}

std::int64_t SourceBytesOf(const TDeviceTable& source) {
    return source.IsFile ? source.FileSize : source.IdentifyData.LBA * source.IdentifyData.SectorSize;
}

// The job opens the catalogue's selected source and target: the two operands
// become its only entries.
void SelectForJob(AppState& app, const TDeviceTable& source, const TDeviceTable& target) {
    DriveCatalogue& c = app.Catalogue;
    c.SourceTable.Clear();
    c.TargetTable.Clear();
    c.SourceTable[1] = source;
    c.TargetTable[1] = target;
    c.SourceTableCount = c.TargetTableCount = 1;
    c.SourceSelection = c.TargetSelection = 1;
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
TDeviceTable ChooseStreamSource(InputStream& input, long long size, std::ostream& err) {
    if (input.Device == kInvalidHandle) {
        if (IsTerminal(0)) throw CommandFailed{kExitUsage, Text(CliText::PipeTheImage)};
        input.Device = StandardStream(0);
    }
    if (input.Device == kInvalidHandle)
        throw CommandFailed{kExitCannotOpen, Text(CliText::CannotReadInput, {ErrorText(LastError())})};
    input.Head.resize(static_cast<std::size_t>(kImageHeaderSize));
    const std::int64_t n = ReadDevice(input.Device, input.Head.data(), kImageHeaderSize);
    if (n < 0 || (n < kImageHeaderSize && LastError() != kErrorSuccess))
        throw CommandFailed{kExitTerminated, Text(CliText::CannotReadInput, {ErrorText(LastError())})};
    if (n == 0) throw CommandFailed{kExitTerminated, Text(CliText::InputEmpty)};
    input.Head.resize(static_cast<std::size_t>(n));
    TDeviceTable entry;
    if (IsImageHeader(input.Head.data(), n, entry)) {
        if (size >= 0) err << Text(CliText::InputIsImageSizeIgnored);
    } else {
        if (size < 0) throw CommandFailed{kExitTerminated, Text(CliText::InputNeedsSize)};
        DescribeRawData("-", size, entry);
    }
    entry.FilePath = "-";
    return entry;
}

// Opens the stream source chosen above: the endpoint takes the handle and the head.
void OpenStreamSource(AppState& app, InputStream& input) {
    const DriveCatalogue& c = app.Catalogue;
    const TDeviceTable& entry = c.SourceTable[c.SourceSelection];
    app.Source = SourceEndpointOf(entry, Text(CliText::InputName));
    app.Source.Kind = EndpointKind::Stream;
    app.Source.Records = entry.IsCompressed;
    app.Source.Device = std::exchange(input.Device, kInvalidHandle);
    app.Source.StreamHead = std::move(input.Head);
    CopySession& session = app;
    ThrowIfFailed(OpenCopySource(session));
}

// A disk of `disks` or an image file.
TDeviceTable ChooseSource(const std::string& name, std::span<const TDeviceTable> disks) {
    const Operand operand = ResolveOperand(name, disks);
    TDeviceTable source;
    if (operand.Kind == OperandKind::Disk) {
        source = *operand.Disk;
    } else if (operand.Kind == OperandKind::OtherDevice) {
        RefuseDisk(name);
    } else {
        const std::optional<TDeviceTable> entry = ProbeSourceImage(name, ProbeImageFile);
        if (!entry) Refuse(WhyNoImage(name));
        source = *entry;
    }
    if (!HasSectors(source)) throw CommandFailed{kExitCannotOpen, Text(CliText::SmallerThanASector)};
    return source;
}

// Standard output as the target: a compressed image unless `raw`.
TDeviceTable StreamTarget(const TDeviceTable& source, bool raw) {
    TDeviceTable entry = EmptyFileEntry();
    entry.FilePath = "-";
    entry.IsCompressed = !raw;
    entry.IdentifyData.LBA = source.IdentifyData.LBA;
    return entry;
}

struct ChosenTarget {
    TDeviceTable Entry;
    // An existing file the user agreed to replace; it keeps its name and content
    // until the copy ends done.
    bool Replaces = false;
};

// A disk of `disks` other than the source's, standard output, or a file. A job
// that goes on from a map (`resume`) needs the file it wrote before and adds to it.
ChosenTarget ChooseTarget(const TDeviceTable& source, const std::string& name, std::span<const TDeviceTable> disks,
                          const Options& options, bool resume, std::ostream& err) {
    const Operand operand = ResolveOperand(name, disks);
    if (operand.Kind == OperandKind::Stream) return {StreamTarget(source, options.raw)};
    const bool sourceDisk = operand.Kind == OperandKind::Disk && !source.IsFile &&
                            operand.Disk->DevicePath == source.DevicePath;
    if (operand.Kind == OperandKind::Disk && !sourceDisk) {
        const TDeviceTable& target = *operand.Disk;
        if (TargetTooSmall(source, target)) {
            // A smaller disk still takes the source when every partition ends within it.
            // With --shrink, also when the partitions before the last one fit: the job
            // then finds out whether the last one's file system shrinks enough.
            std::int64_t beforeLast = 0;
            const std::int64_t needed = PartitionedBytes(source, &beforeLast);
            const bool shrinkMayHelp =
                needed > 0 && beforeLast > 0 && beforeLast < target.IdentifyData.LBA * target.IdentifyData.SectorSize;
            if (TargetTooSmall(source, target, needed) && !(options.shrink && shrinkMayHelp))
                throw CommandFailed{kExitNotStarted,
                                    Text(CliText::NothingWritten, {TargetTooSmallText(source, target, needed)}) +
                                        (shrinkMayHelp ? Text(CliText::ShrinkMayHelp) : "")};
        }
        // A stream's table cannot be read ahead of the copy.
        const std::string otherSectors =
            IsStandardStreamName(source.FilePath) ? "" : OtherSectorSizeText(source, target);
        if (!otherSectors.empty())
            throw CommandFailed{kExitNotStarted, Text(CliText::NothingWritten, {otherSectors})};
        return {target};
    }
    if (sourceDisk || TargetIsSourceDisk(source, name))
        throw CommandFailed{kExitUsage, Text(CliText::TargetIsSourceDisk, {name})};
    if (operand.Kind == OperandKind::OtherDevice) RefuseDisk(name);
    if (TargetIsSourceFile(source, name)) throw CommandFailed{kExitUsage, Text(CliText::TargetIsSourceFile, {name})};

    if (resume && IsCompressedImageName(name))
        throw CommandFailed{kExitUsage, Text(CliText::ImageCannotResume, {name})};
    const bool exists = FileExists(name);
    if (resume && !exists && !IsNullTargetName(name))
        throw CommandFailed{kExitNotFound, Text(CliText::ResumeTargetMissing, {name})};

    // Found out now rather than at the first write: a folder, a read-only file
    // system, a folder or file without write rights.
    const TrialCreation writable = exists ? TrialOpenForWriting(name) : TrialCreateImageFile(name);
    if (!writable.Created)
        RefuseFile(std::string(kOpenFailedCaption) + ": " + OpenTargetFailedText(writable.Code) + " (" + name + ")",
                   writable.Code);
    if (exists && !resume) {
        bool replace = options.yes;
        if (!replace && IsTerminal(0)) replace = AskYesNo(std::cin, err, Text(CliText::AskReplace, {name}));
        if (!replace) throw CommandFailed{kExitNotStarted, Text(CliText::TargetNotReplaced, {name})};
    }
    ChosenTarget chosen{EmptyFileEntry(), exists && !resume};
    chosen.Entry.FilePath = name;
    chosen.Entry.IdentifyData.LBA = source.IdentifyData.LBA;
    return chosen;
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
        throw CommandFailed{kExitCannotOpen, Text(CliText::CannotReadMapBecause, {path, ErrorText(code)})};
    }
    constexpr std::int64_t kLongestMap = 64LL * 1024 * 1024;
    std::string text(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 0, kLongestMap)), '\0');
    const std::int64_t read = ReadDevice(h, text.data(), static_cast<std::int64_t>(text.size()));
    CloseDevice(h);
    if (read != static_cast<std::int64_t>(text.size()) || size > kLongestMap)
        throw CommandFailed{kExitCannotOpen, Text(CliText::CannotReadMap, {path})};
    if (text.empty()) return std::nullopt;  // an empty file: a new map
    std::string error;
    std::optional<RescueAreas> areas = ParseRescueMap(text, error);
    if (!areas) throw CommandFailed{kExitCannotOpen, Text(CliText::MapDamaged, {path, error})};
    const std::int64_t bytes = SourceBytesOf(source);
    if (areas->Size() != bytes)
        throw CommandFailed{kExitUsage, Text(CliText::MapOfAnotherSource,
                                             {path, std::to_string(areas->Size()), std::to_string(bytes)})};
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
        throw CommandFailed{kExitCannotOpen, Text(CliText::CannotReplaceTarget, {path, ErrorText(LastError())})};
    }

    ~ReplacedTarget() {
        if (aside_.empty()) return;
        // The new target (if its creation got that far) is removed once it is closed.
        CloseCopyHandles(app_);
        DeleteDeviceFile(path_);
        if (!RenameDeviceFile(aside_, path_))
            err_ << Text(CliText::CannotRestoreOldTarget, {aside_, ErrorText(LastError())});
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
            RefuseFile(Text(CliText::CannotCreateMap, {path, ErrorText(LastError())}), LastError());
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
                throw CommandFailed{kExitUsage, Text(CliText::MapIsOperand, {path})};
        if (NamesADisk(path)) throw CommandFailed{kExitUsage, Text(CliText::MapIsDevice, {path})};
    }

    // False after telling why on `err`.
    bool Write(std::ostream& err) {
        if (handle_ == kInvalidHandle) return true;
        const bool written = WriteRescueMap(handle_, map_);
        if (!written) err << Text(CliText::CannotWriteMap, {path_, ErrorText(LastError())});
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
    if (options.raw && !toStream) throw CommandFailed{kExitUsage, Text(CliText::RawOnlyToStream)};
    if (options.size >= 0 && !fromStream) throw CommandFailed{kExitUsage, Text(CliText::SizeOnlyFromStream)};
    if (!fromStream && !toStream) return;
    if (toStream && options.verify) throw CommandFailed{kExitUsage, Text(CliText::CannotVerifyStream)};
    if (!options.mapPath.empty()) throw CommandFailed{kExitUsage, Text(CliText::NoMapWithStream)};
    if (fromStream && options.ignoreDamage) throw CommandFailed{kExitUsage, Text(CliText::NoIgnoreDamageFromStream)};
    if (toStream && IsTerminal(1)) throw CommandFailed{kExitUsage, Text(CliText::OutputIsTerminal)};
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
        // Without --fast or --exact the job's own default holds (the fast level).
        if (options.fast) app.Level = CompressionLevel::Fast;
        if (options.exact) app.Level = CompressionLevel::Exact;
        // The disks are scanned only when one is named: a file-to-file job needs no scan.
        const std::vector<TDeviceTable> disks =
            NamesADisk(options.operands[0]) || NamesADisk(options.operands[1]) ? ScanDisks(app)
                                                                                : std::vector<TDeviceTable>();
        const TDeviceTable source = fromStream ? ChooseStreamSource(input, options.size, err)
                                               : ChooseSource(options.operands[0], disks);
        if (!options.mapPath.empty()) MapFile::CheckName(options.mapPath, options.operands);
        app.ResumeAreas = ReadEarlierMap(options.mapPath, source);
        if (app.ResumeAreas && options.verify) throw CommandFailed{kExitUsage, Text(CliText::NoVerifyWhenResuming)};
        if (options.maxReadErrors >= 0) app.Rescue.MaxReadErrors = options.maxReadErrors;
        if (options.maxTimeMs >= 0) app.Rescue.MaxTimeMs = options.maxTimeMs;
        app.Rescue.Scrape = !options.noScrape;
        app.IgnoreDamage = options.ignoreDamage;
        const ChosenTarget target =
            ChooseTarget(source, options.operands[1], disks, options, app.ResumeAreas.has_value(), err);
        const bool replace = target.Replaces;
        SelectForJob(app, source, target.Entry);
        if ((options.fast || options.exact) &&
            !(toStream ? !options.raw : IsCompressedImageName(options.operands[1])))
            err << Text(CliText::LevelNotCompressed, {options.exact ? "--exact" : "--fast"});
        MapFile map(options.mapPath, app, options.operands);
        app.VerifyAfterWrite = options.verify;
        app.AllSectors = options.allSectors;
        app.ZeroFree = options.zeroFree;
        app.GrowLast = options.grow;
        app.NewIds = options.newIds;
        app.ShrinkLast = options.shrink;
        if (options.shrink && fromStream) throw CommandFailed{kExitUsage, Text(CliText::NoShrinkFromStream)};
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
            throw CommandFailed{kExitUsage, Text(CliText::CannotVerifyTarget, {ErrorText(LastError())})};
        InstallStopSignals();
        const JobResult result = StartCopy(app, session.front, map.Map());
        int code = ExitCodeOf(result, map.Map());
        // The copy is complete; a step asked for on top of it was not done. Zeroed
        // sectors (4) say more about the target and keep their code.
        if (result == JobResult::Done && !app.StepsNotDone.empty()) {
            err << Text(CliText::StepsNotDone);
            for (const JobEvent& step : app.StepsNotDone) err << "  " << JobEventText(step) << '\n';
            if (code == kExitDone) code = kExitStepNotDone;
        }
        if (app.Target.Kind == EndpointKind::Disk && (result == JobResult::Terminated || result == JobResult::Cancelled))
            err << Text(CliText::TargetDiskIncomplete, {app.Target.Name});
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
        const std::string& path = options.operands[0];
        if (NamesADisk(path)) throw CommandFailed{kExitUsage, Text(CliText::CheckOnlyImages, {path})};
        // A target named null.img receives nothing, so no file is created for it.
        TDeviceTable nothing = EmptyFileEntry();
        nothing.FilePath = "null.img";
        SelectForJob(app, ChooseSource(path, {}), nothing);
        app.Target = TargetEndpointOf(nothing);
        LogRunHeader(app);
        ThrowIfFailed(OpenCopySource(app));
        LogLine(app, Text(CliText::CheckSource, {app.Source.Name}));
        InstallStopSignals();
        const CopyOutcome outcome = RunCopy(app, session.front);
        return outcome == CopyOutcome::Done ? kExitDone
               : outcome == CopyOutcome::Cancelled ? kExitCancelled
                                                   : kExitTerminated;
    });
}

}  // namespace platix::cli
