#include "device/linux/linux_volumes.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>

#include "base/byte_access.h"
#include "device/linux/linux_control.h"
#include "device/linux/linux_disks.h"
#include "device/linux/linux_mounts.h"
#include "device/linux/linux_sysfs.h"
#include "device/linux/linux_volume_locks.h"
#include "device/win32_layouts.h"

#ifndef MS_NOSYMFOLLOW
#define MS_NOSYMFOLLOW 256
#endif

namespace platix {

namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The block device a mount's file system lives on: its source node when that is
// one (file systems such as btrfs show another device number), else major:minor.
dev_t BlockDeviceOfMount(const MountEntry& entry) {
    struct stat st {};
    if (entry.Source.rfind("/dev/", 0) == 0 && ::stat(entry.Source.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
        return st.st_rdev;
    return entry.Device;
}

dev_t DeviceFromNumbers(const std::string& numbers) {
    const std::size_t colon = numbers.find(':');
    if (colon == std::string::npos) return 0;
    return makedev(std::strtoul(numbers.c_str(), nullptr, 10), std::strtoul(numbers.c_str() + colon + 1, nullptr, 10));
}

// The partitions the kernel knows of the disk whose sysfs directory is `diskDir`.
std::vector<dev_t> PartitionsOf(const std::string& diskDir) {
    std::vector<dev_t> partitions;
    DIR* dir = ::opendir(diskDir.c_str());
    if (dir == nullptr) return partitions;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string sub = diskDir + "/" + entry->d_name;
        if (entry->d_name[0] == '.' || ReadAttribute(sub + "/partition").empty()) continue;
        if (const dev_t device = DeviceFromNumbers(ReadAttribute(sub + "/dev")); device != 0) partitions.push_back(device);
    }
    ::closedir(dir);
    return partitions;
}

// True when the kernel has handed the device to a holder of its own: a mount, swap,
// a device-mapper or RAID volume. An open with O_EXCL is refused then.
bool ClaimedByKernel(dev_t device) {
    const std::string node = BlockDeviceNode(device);
    if (node.empty()) return false;
    const int fd = ::open(node.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == EBUSY;
    ::close(fd);
    return false;
}

}  // namespace

bool DiskInUseBeyondVolumes(dev_t device, const VolumeLockRegistry& registry) {
    const BlockOwner owner = OwnerOfBlockDevice(device);
    if (!owner.Found) return false;
    // What the volume locks deal with: the devices of the mounts the volume list
    // holds (a mount past its end is never unmounted), and what the locks hold.
    std::vector<dev_t> mounted;
    for (const MountEntry& entry : ReadMountInfo()) {
        if (entry.Source.rfind("/dev/", 0) != 0) continue;
        if (mounted.size() == 2 * kMaxVolumeRoots) break;
        mounted.push_back(entry.Device);
        mounted.push_back(BlockDeviceOfMount(entry));
    }
    auto unaccounted = [&](dev_t part) {
        return std::find(mounted.begin(), mounted.end(), part) == mounted.end() && !registry.Holds(part);
    };
    bool partClaimed = false;
    if (owner.Partition == 0) {
        for (const dev_t part : PartitionsOf(owner.DiskDir)) {
            if (!ClaimedByKernel(part)) continue;
            if (unaccounted(part)) return true;
            partClaimed = true;
        }
    }
    // A claimed partition also makes the whole disk refuse O_EXCL; only without
    // one does that refusal say something about the disk itself.
    return !partClaimed && ClaimedByKernel(device) && unaccounted(device);
}

MountRequest MountRequestFor(const MountEntry& entry) {
    static const std::map<std::string_view, unsigned long> kFlags = {
        {"ro", MS_RDONLY},        {"nosuid", MS_NOSUID},          {"nodev", MS_NODEV},
        {"noexec", MS_NOEXEC},    {"sync", MS_SYNCHRONOUS},       {"dirsync", MS_DIRSYNC},
        {"noatime", MS_NOATIME},  {"nodiratime", MS_NODIRATIME},  {"relatime", MS_RELATIME},
        {"strictatime", MS_STRICTATIME}, {"lazytime", MS_LAZYTIME}, {"nosymfollow", MS_NOSYMFOLLOW},
        {"mand", MS_MANDLOCK},
    };
    MountRequest request;
    for (std::string_view option : Split(entry.MountOptions, ',')) {
        if (auto f = kFlags.find(option); f != kFlags.end()) request.Flags |= f->second;
    }
    for (std::string_view option : Split(entry.SuperOptions, ',')) {
        if (option == "rw") continue;
        if (auto f = kFlags.find(option); f != kFlags.end()) {
            request.Flags |= f->second;
            continue;
        }
        if (!request.Data.empty()) request.Data += ',';
        request.Data += option;
    }
    return request;
}

bool IsVolumePath(const std::string& path) {
    return path.size() > win32::kVolumePrefix.size() && path.rfind(win32::kVolumePrefix, 0) == 0;
}

std::string VolumeDeviceNode(const std::string& path) {
    if (!IsVolumePath(path)) return {};
    const std::string root = path.substr(win32::kVolumePrefix.size());
    const std::vector<MountEntry> entries = ReadMountInfo();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->MountPoint != root) continue;
        if (it->Source.rfind("/dev/", 0) != 0) return {};  // the top mount there is no block device's
        return BlockDeviceNode(BlockDeviceOfMount(*it), it->Source);
    }
    return {};
}

int StorageGetDeviceNumber(ControlCall& call) {
    dev_t device;
    if (!BlockDeviceOf(call.fd, device)) return ENOTTY;
    const BlockOwner owner = OwnerOfBlockDevice(device);
    if (!owner.Found) return ENODEV;
    const std::vector<std::string>& disks = call.disks.Current();
    const auto disk = std::find(disks.begin(), disks.end(), owner.DiskName);
    if (disk == disks.end()) return ENODEV;
    namespace n = win32::device_number;
    if (call.out == nullptr || call.outSize < n::kSize) return EINVAL;
    auto* out = static_cast<std::uint8_t*>(call.out);
    bytes::Store32(out + n::kDeviceType, win32::kFileDeviceDisk);
    bytes::Store32(out + n::kDeviceNumber, static_cast<std::uint32_t>(disk - disks.begin()));
    bytes::Store32(out + n::kPartitionNumber, owner.Partition);
    call.returned = n::kSize;
    return 0;
}

namespace {

// The whole disk and each partition keep their own page cache: what a file system
// wrote through its partition is not seen by the whole disk's cached pages (kept as
// long as any partition is open). Dropped once the volume is held, so a copy read
// through the disk gets what the file system left on the device.
void DropDiskCache(const std::string& diskNode) {
    if (diskNode.empty()) return;
    const int fd = ::open(diskNode.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::ioctl(fd, BLKFLSBUF);
    ::close(fd);
}

}  // namespace

int LockVolume(ControlCall& call) {
    dev_t device;
    if (!BlockDeviceOf(call.fd, device)) return ENOTTY;
    const std::shared_ptr<VolumeLock> lock = call.volumeLocks.For(call, device);
    std::vector<MountEntry> mounts;
    for (MountEntry& entry : ReadMountInfo())
        if (entry.Source.rfind("/dev/", 0) == 0 && BlockDeviceOfMount(entry) == device) mounts.push_back(std::move(entry));
    // Later mounts first: they may sit inside earlier ones.
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (::umount2(it->MountPoint.c_str(), UMOUNT_NOFOLLOW) != 0) return errno;  // EBUSY: files are open there
        lock->Unmounted.insert(lock->Unmounted.begin(), *it);
    }
    return 0;
}

int DismountVolume(ControlCall& call) {
    dev_t device;
    if (!BlockDeviceOf(call.fd, device)) return ENOTTY;
    const std::shared_ptr<VolumeLock> lock = call.volumeLocks.For(call, device);
    if (lock->ExclusiveFd >= 0) return 0;
    const std::string node = BlockDeviceNode(device);
    if (node.empty()) return ENODEV;
    // Held exclusively, nothing can mount the volume until the handle is closed.
    const int fd = ::open(node.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (fd < 0) return errno;
    lock->ExclusiveFd = fd;
    DropDiskCache(lock->DiskNode);
    return 0;
}

int AllowExtendedDasdIo(ControlCall&) { return 0; }

int DiskUpdateProperties(ControlCall& call) {
    dev_t device;
    if (!BlockDeviceOf(call.fd, device)) return ENOTTY;
    const int rc = ::ioctl(call.fd, BLKRRPART);
    const int err = rc == 0 ? 0 : errno;
    // Partitions held by lock handles keep the kernel from re-reading now.
    const BlockOwner owner = OwnerOfBlockDevice(device);
    call.volumeLocks.RereadWhenUnlocked(owner.Found ? owner.DiskDevice : device);
    return err;
}

}  // namespace platix
