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
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "base/byte_access.h"
#include "device/linux/linux_control.h"
#include "device/linux/linux_disks.h"
#include "device/linux/linux_mounts.h"
#include "device/linux/linux_sysfs.h"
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

// What one lock handle took from the system, given back when it is closed.
struct VolumeLock {
    dev_t Device = 0;
    dev_t Disk = 0;
    std::string DiskNode;
    std::vector<MountEntry> Unmounted;  // in mountinfo order
    int ExclusiveFd = -1;
};

// A block device node that exists now.
bool IsBlockNode(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

// The locks of the open lock handles, by descriptor, and per disk the lock handles
// still open, whether a partition table re-read waits for them, and the locks
// already released. A disk's file systems are mounted again only when its last
// lock handle closes, after that re-read.
class VolumeLockRegistry {
public:
    static VolumeLockRegistry& Instance() {
        static VolumeLockRegistry registry;
        return registry;
    }

    // The lock of a handle, made on its first lock or dismount request.
    std::shared_ptr<VolumeLock> For(ControlCall& call, dev_t device) {
        if (auto it = locks_.find(call.fd); it != locks_.end()) return it->second;
        auto lock = std::make_shared<VolumeLock>();
        lock->Device = device;
        const BlockOwner owner = OwnerOfBlockDevice(device);
        lock->Disk = owner.Found ? owner.DiskDevice : device;
        lock->DiskNode = BlockDeviceNode(lock->Disk);
        locks_[call.fd] = lock;
        ++disks_[lock->Disk].OpenHandles;
        const int fd = call.fd;
        call.atClose.push_back([fd] { Instance().Release(fd); });
        return lock;
    }

    // True when an open lock handle has taken this device.
    bool Holds(dev_t device) const {
        return std::any_of(locks_.begin(), locks_.end(), [device](const auto& entry) { return entry.second->Device == device; });
    }

    void Forget(int fd) {
        if (auto it = locks_.find(fd); it != locks_.end()) it->second->Unmounted.clear();
    }

    void RereadWhenUnlocked(dev_t disk) {
        if (auto it = disks_.find(disk); it != disks_.end()) it->second.RereadPending = true;
    }

private:
    struct DiskLocks {
        int OpenHandles = 0;
        bool RereadPending = false;
        std::vector<std::shared_ptr<VolumeLock>> Released;
    };

    void Release(int fd) {
        auto it = locks_.find(fd);
        if (it == locks_.end()) return;
        const std::shared_ptr<VolumeLock> lock = it->second;
        locks_.erase(it);
        if (lock->ExclusiveFd >= 0) ::close(lock->ExclusiveFd);
        lock->ExclusiveFd = -1;
        DiskLocks& disk = disks_[lock->Disk];
        disk.Released.push_back(lock);
        if (--disk.OpenHandles > 0) return;
        const DiskLocks done = std::move(disk);
        disks_.erase(lock->Disk);
        if (done.RereadPending) RereadPartitionTable(lock->DiskNode);
        for (const auto& released : done.Released) Remount(*released);
    }

    static void RereadPartitionTable(const std::string& diskNode) {
        if (diskNode.empty()) return;
        const int fd = ::open(diskNode.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        ::ioctl(fd, BLKRRPART);
        ::close(fd);
    }

    // Mounts the file systems again where they were. A mount that fails now (the
    // device's contents may have changed) is left out.
    static void Remount(const VolumeLock& lock) {
        std::string primary;  // where the file system's own root is mounted again
        for (const MountEntry& entry : lock.Unmounted) {
            const MountRequest request = MountRequestFor(entry);
            if (entry.Root == "/" && primary.empty()) {
                // The node by its name: a re-read partition table may number it anew.
                const std::string source = IsBlockNode(entry.Source) ? entry.Source : BlockDeviceNode(lock.Device);
                if (source.empty()) continue;
                int rc = ::mount(source.c_str(), entry.MountPoint.c_str(), entry.FsType.c_str(), request.Flags,
                                 request.Data.empty() ? nullptr : request.Data.c_str());
                if (rc != 0 && !request.Data.empty())
                    rc = ::mount(source.c_str(), entry.MountPoint.c_str(), entry.FsType.c_str(), request.Flags, nullptr);
                if (rc == 0) primary = entry.MountPoint;
            } else if (!primary.empty()) {
                // Every further mount binds the first one (or a folder of it): a new
                // mount of the same file system could not differ from it in being
                // read-only, a bind can.
                const std::string from = (primary == "/" ? "" : primary) + entry.Root;
                if (::mount(from.c_str(), entry.MountPoint.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                    (request.Flags & ~static_cast<unsigned long>(MS_RELATIME)) != 0)
                    ::mount(nullptr, entry.MountPoint.c_str(), nullptr, MS_REMOUNT | MS_BIND | request.Flags, nullptr);
            }
        }
    }

    std::map<int, std::shared_ptr<VolumeLock>> locks_;
    std::map<dev_t, DiskLocks> disks_;
};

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

bool DiskInUseBeyondVolumes(dev_t device) {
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
    const VolumeLockRegistry& registry = VolumeLockRegistry::Instance();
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

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::vector<MountEntry> entries;
    for (std::string_view line : Split(text, '\n')) {
        const std::vector<std::string_view> fields = Split(line, ' ');
        if (fields.size() < 7) continue;
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-") ++separator;
        if (separator + 2 >= fields.size()) continue;
        const std::string numbers(fields[2]);
        const std::size_t colon = numbers.find(':');
        if (colon == std::string::npos) continue;
        MountEntry entry;
        entry.Device = makedev(std::strtoul(numbers.c_str(), nullptr, 10), std::strtoul(numbers.c_str() + colon + 1, nullptr, 10));
        entry.Root = DecodeMountField(fields[3]);
        entry.MountPoint = DecodeMountField(fields[4]);
        entry.MountOptions = std::string(fields[5]);
        entry.FsType = DecodeMountField(fields[separator + 1]);
        entry.Source = DecodeMountField(fields[separator + 2]);
        if (separator + 3 < fields.size()) entry.SuperOptions = std::string(fields[separator + 3]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<MountEntry> ReadMountInfo() {
    std::ifstream file("/proc/self/mountinfo");
    if (!file) return {};
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return ParseMountInfo(text);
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

void ForgetUnmountedVolumes(int fd) { VolumeLockRegistry::Instance().Forget(fd); }

int StorageGetDeviceNumber(ControlCall& call) {
    dev_t device;
    if (!BlockDeviceOf(call.fd, device)) return ENOTTY;
    const BlockOwner owner = OwnerOfBlockDevice(device);
    if (!owner.Found) return ENODEV;
    const std::vector<std::string> disks = NumberedDisks();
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
    const std::shared_ptr<VolumeLock> lock = VolumeLockRegistry::Instance().For(call, device);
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
    const std::shared_ptr<VolumeLock> lock = VolumeLockRegistry::Instance().For(call, device);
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
    VolumeLockRegistry::Instance().RereadWhenUnlocked(owner.Found ? owner.DiskDevice : device);
    return err;
}

}  // namespace platix
