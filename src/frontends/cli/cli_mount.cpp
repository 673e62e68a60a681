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
#include "frontends/cli/cli_platform_texts.h"
#include "frontends/cli/cli_refusal.h"
#include "shell/image_mount.h"

namespace platix::cli {
#ifndef _WIN32
namespace {

constexpr const char* kPluginFile = "nbdkit-platix-plugin.so";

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
    if (const char* named = std::getenv("PLATIX_NBDKIT_PLUGIN"); named != nullptr && *named != '\0') return named;
    const std::string self = CanonicalPath("/proc/self/exe");
    if (self.rfind('/') != std::string::npos && self != "/proc/self/exe") {
        const std::string beside = self.substr(0, self.rfind('/') + 1) + kPluginFile;
        if (IsFile(beside)) return beside;
    }
    return "platix";
}

bool RefuseWithoutRights(std::ostream& err) {
    if (HasAdministratorRights()) return false;
    err << "挂载和卸载镜像需要管理员权限.\n" << kNeedsRightsHint << '\n';
    return true;
}

std::string Describe(const PartitionMount& p) {
    std::string text = "分区 " + std::to_string(p.Number) + " (" + (p.FileSystem.empty() ? "?" : p.FileSystem);
    if (!p.Label.empty()) text += ", \"" + p.Label + "\"";
    return text + ", " + FormatSize(p.Length) + ")";
}

}  // namespace
#endif

#ifdef _WIN32
namespace {

int LinuxOnly(const char* command, std::ostream& err) {
    err << command << " 只能在 Linux 上使用.\n";
    return kExitUsage;
}

}  // namespace
#endif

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
    if (!ProbeImageOperand(image, entry, err, refused)) return refused;
    if (entry.IsCompressed) {
        // Opened here first, so a damaged file is refused with the reader's own words.
        ImageReader::OpenFailure failure = ImageReader::OpenFailure::None;
        if (!ImageReader::Open(image, failure)) {
            err << "无法打开镜像 " << image << ": " << ImageOpenText(failure, image) << '\n';
            return kExitCannotOpen;
        }
    }
    const Handle h = OpenDevice(dir, 0, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    if (h != kInvalidHandle) {
        CloseDevice(h);
        err << "不是文件夹: " << dir << '\n';
        return kExitCannotOpen;
    }
    if (LastError() == kErrorFileNotFound || LastError() == 3) {
        err << "文件夹不存在: " << dir << '\n';
        return kExitNotFound;
    }

    ImageMountRequest request;
    request.Image = CanonicalPath(image);
    request.Compressed = entry.IsCompressed;
    request.SectorSize = entry.IdentifyData.SectorSize != 0 ? entry.IdentifyData.SectorSize : 512;
    request.Folder = CanonicalPath(dir);
    request.Plugin = NbdkitPlugin();
    const ImageMountResult result = MountImage(request);
    if (options.debug)
        for (const PartitionNode& dropped : result.Dropped)
            out << "已删除系统中残留的分区 " << dropped.Path << " (起始 " << dropped.Start << " 字节, 长度 "
                << dropped.Length << " 字节): 镜像的分区表中没有这样的分区.\n";
    for (const PartitionMount& p : result.Partitions) {
        if (!p.MountPoint.empty()) out << "已挂载: " << Describe(p) << " 于 " << p.MountPoint << '\n';
        else out << "未挂载: " << Describe(p) << ": " << p.Reason << '\n';
    }
    if (!result.Mounted) {
        err << "没有挂载镜像: " << result.Error << '\n';
        return kExitTerminated;
    }
    out << "镜像已以只读方式挂载于 " << request.Folder << ". 用完后请运行: platix-cli umount " << request.Folder
        << '\n';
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
    out << "已卸载 " << folder << " 下的镜像.\n";
    return kExitDone;
#endif
}

}  // namespace platix::cli
