#include "shell/image_mount.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "device/device_io.h"
#include "device/error_text.h"
#include "shell/image_mount_state.h"
#include "shell/shell_text_table.h"

namespace platix {
namespace {

using Clock = std::chrono::steady_clock;

// How long nbdfuse may take to open the image (one without a record index is
// walked record by record first), and how long a step waits for a tool that lets
// go of a device or a mount a moment after it ended.
constexpr std::chrono::seconds kServerStart{120};
constexpr std::chrono::seconds kLetGo{10};
constexpr std::chrono::milliseconds kStep{50};

struct ToolRun {
    std::string tool;
    bool started = false;
    int status = -1;
    std::string output;
    bool Ok() const { return started && status == 0; }
};

ToolRun Run(const std::vector<std::string>& arguments) {
    ToolRun run;
    run.tool = arguments[0];
    run.started = RunProgram(arguments, run.output, run.status);
    if (!run.started) run.output = Text(ShellText::ToolNotRun, {arguments[0], ErrorText(LastError())});
    return run;
}

// The tool's own words: its last line that says anything.
std::string Said(const ToolRun& run) {
    std::string text = run.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    std::size_t from = text.rfind('\n');
    text = from == std::string::npos ? text : text.substr(from + 1);
    // A tool that printed nothing is judged by how it ended.
    return text.empty() ? Text(ShellText::ToolExitCode, {run.tool, std::to_string(run.status)}) : text;
}

bool Says(const ToolRun& run, const char* words) { return run.output.find(words) != std::string::npos; }

bool Exists(const std::string& path) {
    const Handle h = OpenDevice(path, 0, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    if (h != kInvalidHandle) {
        CloseDevice(h);
        return true;
    }
    return LastError() != kErrorFileNotFound;
}

std::string ReadSmallFile(const std::string& path, std::size_t limit = 4096) {
    const Handle h = OpenDevice(path, kGenericRead, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) return {};
    std::string text;
    char piece[4096];
    for (std::int64_t n; (n = ReadDevice(h, piece, sizeof piece)) > 0 && text.size() < limit;)
        text.append(piece, static_cast<std::size_t>(n));
    CloseDevice(h);
    return text;
}

// Whether a file system is mounted at `point` now, from the system's table (the
// tools' messages come in the user's language).
bool MountedAt(const std::string& point) {
    const std::string table = ReadSmallFile("/proc/self/mountinfo", std::size_t{64} << 20);
    std::size_t line = 0;
    while (line < table.size()) {
        const std::size_t end = std::min(table.find('\n', line), table.size());
        // The fifth field, with blanks and the like written as \ooo.
        std::size_t field = line;
        for (int i = 0; i < 4 && field < end; ++i) field = std::min(table.find(' ', field), end) + 1;
        const std::size_t stop = std::min(table.find(' ', field), end);
        std::string at;
        for (std::size_t i = field; i < stop && i < end; ++i) {
            if (table[i] == '\\' && i + 3 < stop) {
                at += static_cast<char>(((table[i + 1] - '0') << 6) | ((table[i + 2] - '0') << 3) | (table[i + 3] - '0'));
                i += 3;
            } else {
                at += table[i];
            }
        }
        if (at == point) return true;
        line = end + 1;
    }
    return false;
}

// Whether nbdfuse with this process id still runs (a process that ended and waits
// to be reaped, or another program that got the id since, does not count).
bool ServerRuns(std::int64_t process) {
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(process) + "/stat");
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return stat.substr(open + 1, close - open - 1) == "nbdfuse" && state != 'Z' && state != 'X';
}

// Folders of this program's own, empty by the time they go.
void RemoveFolder(const std::string& path) { Run({"rmdir", "--", path}); }

template <class Done>
bool WaitFor(std::chrono::milliseconds limit, Done done) {
    const auto ends = Clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (Clock::now() >= ends) return false;
        std::this_thread::sleep_for(kStep);
    }
}

// The file a loop device reads now; "" when it reads none.
std::string LoopBackingFile(const std::string& loop) {
    ToolRun run = Run({"losetup", "--list", "--noheadings", "--output", "BACK-FILE", "--", loop});
    if (!run.Ok()) return {};
    std::string& text = run.output;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    return text;
}

class MountSteps {
public:
    MountSteps(std::string stateFolder, ImageMountState state)
        : stateFolder_(std::move(stateFolder)), state_(std::move(state)) {}

    ImageMountState& State() { return state_; }
    bool Save() { return SaveMountState(stateFolder_, state_); }

    // Undoes every step noted, last first; "" when all of it is undone.
    std::string TakeDown() {
        while (!state_.Mounts.empty()) {
            const std::string point = state_.Mounts.back();
            ToolRun run;
            // A file system in use lets go only when its user does; ntfs-3g ends a
            // moment after its file system is unmounted.
            const bool off = WaitFor(kLetGo, [&] {
                run = Run({"umount", "--", point});
                return run.Ok() || !MountedAt(point);
            });
            if (!off) return Text(ShellText::CannotUnmount, {point, Said(run)});
            state_.Mounts.pop_back();
            Save();
        }
        while (!state_.Folders.empty()) {
            RemoveFolder(state_.Folders.back());
            state_.Folders.pop_back();
            Save();
        }
        if (!state_.Loop.empty()) {
            // Deleted before the device goes: a detached loop device keeps them, and
            // the next disk on it would find them.
            if (state_.PartitionsAdded && !state_.DiskFile.empty() && LoopBackingFile(state_.Loop) == state_.DiskFile) {
                // The system's device manager probes a partition for a moment after a mount.
                const bool dropped = WaitFor(kLetGo, [&] {
                    return DropPartitionNodes(state_.Loop) || LastError() != kErrorSharingViolation;
                });
                if (!dropped || LastError() != kErrorSuccess)
                    return Text(ShellText::CannotDropPartitions, {state_.Loop, ErrorText(LastError())});
            }
            state_.PartitionsAdded = false;
            Save();
            // Detached only while it still reads our file: after a restart of the
            // system the same name may be another program's device.
            if (!state_.DiskFile.empty() && LoopBackingFile(state_.Loop) == state_.DiskFile) {
                const ToolRun run = Run({"losetup", "--detach", state_.Loop});
                if (!run.Ok() && LoopBackingFile(state_.Loop) == state_.DiskFile)
                    return Text(ShellText::CannotDetachLoop, {state_.Loop, Said(run)});
                // A device still open somewhere lets go of its file when closed.
                if (!WaitFor(kLetGo, [&] { return LoopBackingFile(state_.Loop) != state_.DiskFile; }))
                    return Text(ShellText::LoopStillInUse, {state_.Loop});
            }
            state_.Loop.clear();
            Save();
        }
        if (!state_.FuseFolder.empty()) {
            ToolRun run;
            const bool off = WaitFor(kLetGo, [&] {
                run = Run({"umount", "--", state_.FuseFolder});
                return run.Ok() || !MountedAt(state_.FuseFolder);
            });
            if (!off) return Text(ShellText::CannotUnmount, {state_.FuseFolder, Said(run)});
            if (state_.ServerProcess != 0 && !WaitFor(kLetGo, [&] { return !ServerRuns(state_.ServerProcess); }))
                return Text(ShellText::ServerNotEnded, {std::to_string(state_.ServerProcess)});
            state_.ServerProcess = 0;
            RemoveFolder(state_.FuseFolder);
            state_.FuseFolder.clear();
            Save();
        }
        RemoveMountState(stateFolder_);
        return {};
    }

private:
    std::string stateFolder_;
    ImageMountState state_;
};

// nbdfuse started in a session of its own, so that it outlives this program, and
// waited for until it says it serves (its process id in `pidFile`).
std::string StartServer(const ImageMountRequest& request, MountSteps& steps, const std::string& pidFile) {
    ImageMountState& state = steps.State();
    const ToolRun plugin = Run({"nbdkit", "--dump-plugin", request.Plugin});
    if (!plugin.Ok()) return Text(ShellText::PluginNotLoaded, {request.Plugin, Said(plugin)});

    ProgramStart start;
    start.Arguments = {"nbdfuse", "--readonly", "--pidfile", pidFile, state.DiskFile,
                       "[", "nbdkit", "--exit-with-parent", "--readonly", request.Plugin, "file=" + request.Image, "]"};
    start.Input = start.Output = start.Error = ProgramStream::Null;
    start.OwnSession = true;
    StartedProgram started;
    if (!StartProgram(start, started)) return Text(ShellText::ToolNotRun, {"nbdfuse", ErrorText(LastError())});
    std::int64_t process = 0;
    int status = 0;
    bool ended = false;
    const bool serving = WaitFor(kServerStart, [&] {
        const std::string text = ReadSmallFile(pidFile);
        // Written without a line end; a number read while it is written names no nbdfuse.
        if (!text.empty() && text.size() < 19 && text.find_first_not_of("0123456789\n") == std::string::npos &&
            ServerRuns(std::stoll(text))) {
            process = std::stoll(text);
            return true;
        }
        ended = WaitProgram(started.Process, 0, status);
        return ended;
    });
    if (serving && process > 0) {
        state.ServerProcess = process;
        steps.Save();
        return {};
    }
    if (!ended) {
        StopProgram(started.Process, false);
        WaitProgram(started.Process, 10000, status);
        return Text(ShellText::ServerTooSlow, {std::to_string(kServerStart.count())});
    }
    return Text(ShellText::ServerFailed, {std::to_string(status)});
}

std::string MountOptions(const std::string& fileSystem) {
    std::string options = "ro,nosuid,nodev";
    // The device is read-only: a journal that was not replayed stays as it is.
    if (fileSystem == "ext3" || fileSystem == "ext4") options += ",noload";
    if (fileSystem == "xfs") options += ",norecovery";
    return options;
}

void MountPartition(const DiskPartition& p, const PartitionNodes& nodes, MountSteps& steps, PartitionMount& out) {
    ImageMountState& state = steps.State();
    if (p.FileSystem.empty()) {
        out.Reason = Text(ShellText::FileSystemUnknown);
        return;
    }
    if (p.FileSystem == "swap") {
        out.Reason = Text(ShellText::SwapPartition);
        return;
    }
    const std::string point = state.Folder + "/" + std::to_string(p.Number);
    if (Exists(point)) {
        out.Reason = Text(ShellText::MountPointExists, {point});
        return;
    }
    const std::string node = nodes.PathOf(p.Number);
    if (node.empty()) {
        out.Reason = Text(ShellText::NoPartitionNode, {ErrorText(nodes.Error != kErrorSuccess ? nodes.Error : kErrorFileNotFound)});
        return;
    }
    if (!MakeFolder(point)) {
        out.Reason = Text(ShellText::CannotMakeFolder, {point, ErrorText(LastError())});
        return;
    }
    state.Folders.push_back(point);
    steps.Save();
    // Both paths are absolute, so neither can be read as an option; ntfs-3g takes no "--".
    const ToolRun run = p.FileSystem == "ntfs"
                            ? Run({"ntfs-3g", "-o", "ro", node, point})
                            : Run({"mount", "-t", p.FileSystem, "-o", MountOptions(p.FileSystem), "--", node, point});
    if (run.Ok()) {
        state.Mounts.push_back(point);
        steps.Save();
        out.MountPoint = point;
        return;
    }
    RemoveFolder(point);
    state.Folders.pop_back();
    steps.Save();
    out.Reason = Says(run, "unknown filesystem type") ? Text(ShellText::KernelLacksFileSystem, {p.FileSystem})
                                                       : Text(ShellText::CannotMount, {Said(run)});
}

// Every step up to the mounts; "" when they all worked.
std::string SetUp(const ImageMountRequest& request, const std::string& stateFolder, MountSteps& steps,
                  ImageMountResult& result) {
    ImageMountState& state = steps.State();
    if (request.Compressed) {
        const std::string fuse = stateFolder + "/disk";
        if (!MakeFolder(fuse)) return Text(ShellText::CannotMakeFolder, {fuse, ErrorText(LastError())});
        state.FuseFolder = fuse;
        state.DiskFile = fuse + "/disk";
        steps.Save();
        if (std::string error = StartServer(request, steps, MountServerPidFile(stateFolder)); !error.empty()) return error;
    } else {
        state.DiskFile = request.Image;
        steps.Save();
    }

    const ToolRun loop = Run({"losetup", "--read-only", "--find", "--show", "--sector-size",
                              std::to_string(request.SectorSize), "--", state.DiskFile});
    std::string device;
    for (std::size_t at = loop.output.find("/dev/loop"); at != std::string::npos && device.empty();
         at = loop.output.find("/dev/loop", at + 1)) {
        if (at == 0 || loop.output[at - 1] == '\n') device = loop.output.substr(at, loop.output.find('\n', at) - at);
    }
    if (!loop.Ok() || device.empty()) return Text(ShellText::CannotMakeLoop, {Said(loop)});
    state.Loop = device;
    state.PartitionsAdded = true;
    steps.Save();

    DiskLayout layout;
    const Handle h = OpenDevice(device, kGenericRead, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) return Text(ShellText::CannotOpenDevice, {device, ErrorText(LastError())});
    const bool table = ReadDiskLayout(h, request.SectorSize, layout);
    CloseDevice(h);
    if (!table || layout.Partitions.empty()) return Text(ShellText::NoPartitionTable);
    // The device may hold partitions of a disk it read before: they go, and the
    // image's table is what the nodes show.
    PartitionNodes nodes;
    MatchPartitionNodes(device, layout.Partitions, nodes);
    result.Dropped = nodes.Dropped;
    for (const DiskPartition& p : layout.Partitions) {
        PartitionMount& out = result.Partitions.emplace_back();
        out.Number = p.Number;
        out.FileSystem = p.FileSystem;
        out.Label = p.Label;
        out.Start = p.Start;
        out.Length = p.Length;
        MountPartition(p, nodes, steps, out);
    }
    return {};
}

}  // namespace

bool ImageMountedAt(const std::string& folder, const std::string& stateRoot) {
    ImageMountState state;
    return LoadMountState(MountStateFolder(stateRoot, folder), state) && state.Folder == folder;
}

ImageMountResult MountImage(const ImageMountRequest& request) {
    ImageMountResult result;
    const std::string stateFolder = MountStateFolder(request.StateRoot, request.Folder);
    if (ImageMountedAt(request.Folder, request.StateRoot)) {
        result.Error = Text(ShellText::ImageAlreadyMounted, {request.Folder});
        return result;
    }
    if (!MakeFolder(stateFolder)) {
        result.Error = Text(ShellText::CannotMakeFolder, {stateFolder, ErrorText(LastError())});
        return result;
    }
    ImageMountState state;
    state.Folder = request.Folder;
    state.Image = request.Image;
    MountSteps steps(stateFolder, state);
    if (!steps.Save()) {
        result.Error = Text(ShellText::CannotWriteState, {stateFolder, ErrorText(LastError())});
        RemoveMountState(stateFolder);
        return result;
    }
    std::string error = SetUp(request, stateFolder, steps, result);
    result.Mounted = error.empty() && !steps.State().Mounts.empty();
    if (result.Mounted) return result;
    if (error.empty()) error = Text(ShellText::NothingToMount);
    if (std::string left = steps.TakeDown(); !left.empty()) error += Text(ShellText::CleanUpFailed, {left});
    result.Error = error;
    return result;
}

bool UnmountImage(const std::string& folder, std::string& error, const std::string& stateRoot) {
    const std::string stateFolder = MountStateFolder(stateRoot, folder);
    ImageMountState state;
    if (!LoadMountState(stateFolder, state) || state.Folder != folder) {
        error = Text(ShellText::NoImageMounted, {folder});
        return false;
    }
    MountSteps steps(stateFolder, state);
    error = steps.TakeDown();
    return error.empty();
}

}  // namespace platix
