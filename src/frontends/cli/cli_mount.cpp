// platix-cli mount IMAGE DIR and umount DIR: an image's partitions read-only under
// DIR/1, DIR/2, ... (the steps are in shell/image_mount.h).
#include <cstdlib>
#include <ostream>
#include <string>

#include "image/image_format.h"
#include "image/image_reader.h"
#include "image/image_texts.h"
#include "device/device_io.h"
#include "device/error_text.h"
#include "frontends/cli/cli_commands.h"
#include "frontends/cli/cli_refusal.h"
#include "frontends/cli/cli_texts.h"
#include "shell/image_mount.h"

namespace platix::cli {
#ifndef _WIN32
namespace {

constexpr const char* kPluginFile = "nbdkit-platix-plugin.so";

// True only if the path can be opened for reading, so a file that exists but may not be read
// counts as absent.
bool IsFile(const std::string& path) {
    const Handle h = OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) return false;
    CloseDevice(h);
    return true;
}

// The plugin nbdkit loads: the one named by PLATIX_NBDKIT_PLUGIN, the one built
// beside this program (a build tree), or the installed one, which nbdkit finds by
// its name in its own plugin folder.
std::string NbdkitPlugin() {
    // A variable that is set but empty counts as unset. A name given here is returned as it
    // stands, without looking whether the file exists.
    if (const char* named = std::getenv("PLATIX_NBDKIT_PLUGIN"); named != nullptr && *named != '\0') return named;
    const std::string self = CanonicalPath("/proc/self/exe");
    // If the path comes back unchanged, the link was not resolved, and the search beside the
    // program is skipped; it would otherwise look in /proc/self.
    if (self.rfind('/') != std::string::npos && self != "/proc/self/exe") {
        // The `+ 1` keeps the slash: a program at /opt/x/platix-cli gives
        // /opt/x/nbdkit-platix-plugin.so.
        const std::string beside = self.substr(0, self.rfind('/') + 1) + kPluginFile;
        if (IsFile(beside)) return beside;
    }
    return "platix";
}

// Returns true when the command must stop; the message is then already written and the caller only
// has to return its exit code.
bool RefuseWithoutRights(std::ostream& err) {
    if (HasAdministratorRights()) return false;
    err << Text(CliText::MountNeedsRights) << Text(CliText::NeedsRightsHint) << '\n';
    return true;
}

// The text for one partition, used both for mounted and for failed ones. An unknown file system
// shows as "?", and a missing label selects the text without a place for it.
std::string Describe(const PartitionMount& p) {
    const std::string number = std::to_string(p.Number);
    const std::string fileSystem = p.FileSystem.empty() ? "?" : p.FileSystem;
    if (p.Label.empty()) return Text(CliText::MountPartition, {number, fileSystem, FormatSize(p.Length)});
    return Text(CliText::MountPartitionLabel, {number, fileSystem, p.Label, FormatSize(p.Length)});
}

}  // namespace
#endif

#ifdef _WIN32
namespace {

int LinuxOnly(const char* command, std::ostream& err) {
    err << Text(CliText::LinuxOnly, {command});
    return kExitUsage;
}

}  // namespace
#endif

// Checks rights, image and folder in that order, each with its own message and exit code, before
// MountImage is called. Operands are read with at(), relying on ParseOptions having enforced two
// of them.
int RunMount(const Options& options, std::ostream& out, std::ostream& err) {
#ifdef _WIN32
    (void)options;
    (void)out;
    return LinuxOnly("mount", err);
#else
    if (RefuseWithoutRights(err)) return kExitNeedsRights;
    const std::string& image = options.operands.at(0);
    const std::string& dir = options.operands.at(1);
    TDeviceTable entry;
    int refused = 0;
    // On failure `refused` holds the exit code to return. On success `entry` tells whether the
    // image is compressed and what its sector size is, both needed for the request.
    if (!ProbeImageOperand(image, entry, err, refused)) return refused;
    if (entry.IsCompressed) {
        // Opened here first, so a damaged file is refused with the reader's own words.
        ImageReader::OpenFailure failure = ImageReader::OpenFailure::None;
        // The opened reader is only tested and not kept; the mount itself gets the path, not this
        // reader.
        if (!ImageReader::Open(image, failure)) {
            err << Text(CliText::CannotOpenImage, {image, ImageOpenText(failure, image)});
            return kExitCannotOpen;
        }
    }
    // Here a successful open is the error: a folder is expected not to open this way, so a valid
    // handle means `dir` names something else.
    const Handle h = OpenDevice(dir, 0, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    if (h != kInvalidHandle) {
        CloseDevice(h);
        err << Text(CliText::NotAFolder, {dir});
        return kExitCannotOpen;
    }
    // LastError belongs to the failed open above, so no other device call may come between them.
    // Errors other than these two let the mount go on.
    if (LastError() == kErrorFileNotFound || LastError() == 3) {
        err << Text(CliText::FolderMissing, {dir});
        return kExitNotFound;
    }

    ImageMountRequest request;
    request.Image = CanonicalPath(image);
    request.Compressed = entry.IsCompressed;
    // A sector size of 0 means the probe found none, and 512 is used instead.
    request.SectorSize = entry.IdentifyData.SectorSize != 0 ? entry.IdentifyData.SectorSize : 512;
    // RunUmount resolves its operand with the same function, so a relative path or a link leads to
    // the same folder name in both commands.
    request.Folder = CanonicalPath(dir);
    request.Plugin = NbdkitPlugin();
    const ImageMountResult result = MountImage(request);
    if (options.debug)
        for (const PartitionNode& dropped : result.Dropped)
            out << Text(CliText::PartitionNodeDropped,
                        {dropped.Path, std::to_string(dropped.Start), std::to_string(dropped.Length)});
    // The partitions are listed before `Mounted` is looked at, so the reason for each failed one
    // is shown even when nothing could be mounted.
    for (const PartitionMount& p : result.Partitions) {
        if (!p.MountPoint.empty()) out << Text(CliText::Mounted, {Describe(p), p.MountPoint});
        else out << Text(CliText::NotMounted, {Describe(p), p.Reason});
    }
    if (!result.Mounted) {
        err << Text(CliText::NothingMounted, {result.Error});
        return kExitTerminated;
    }
    out << Text(CliText::MountedReadOnly, {request.Folder});
    return kExitDone;
#endif
}

int RunUmount(const Options& options, std::ostream& out, std::ostream& err) {
#ifdef _WIN32
    (void)options;
    (void)out;
    return LinuxOnly("umount", err);
#else
    if (RefuseWithoutRights(err)) return kExitNeedsRights;
    const std::string folder = CanonicalPath(options.operands.at(0));
    std::string error;
    if (!UnmountImage(folder, error)) {
        err << error << '\n';
        return kExitTerminated;
    }
    out << Text(CliText::Unmounted, {folder});
    return kExitDone;
#endif
}

}  // namespace platix::cli
