#include "device/linux/linux_volume_locks.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "device/linux/linux_control.h"
#include "device/linux/linux_sysfs.h"

namespace platix {
namespace {

// A block device node that exists now.
bool IsBlockNode(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

void RereadPartitionTable(const std::string& diskNode) {
    if (diskNode.empty()) return;
    const int fd = ::open(diskNode.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::ioctl(fd, BLKRRPART);
    ::close(fd);
}

// Mounts the file systems again where they were. A mount that fails now (the
// device's contents may have changed) is left out.
void Remount(const VolumeLock& lock) {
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

}  // namespace

std::shared_ptr<VolumeLock> VolumeLockRegistry::For(ControlCall& call, dev_t device) {
    if (auto it = locks_.find(call.fd); it != locks_.end()) return it->second;
    auto lock = std::make_shared<VolumeLock>();
    lock->Device = device;
    const BlockOwner owner = OwnerOfBlockDevice(device);
    lock->Disk = owner.Found ? owner.DiskDevice : device;
    lock->DiskNode = BlockDeviceNode(lock->Disk);
    locks_[call.fd] = lock;
    ++disks_[lock->Disk].OpenHandles;
    const int fd = call.fd;
    call.atClose.push_back([this, fd] { Release(fd); });
    return lock;
}

bool VolumeLockRegistry::Holds(dev_t device) const {
    return std::any_of(locks_.begin(), locks_.end(),
                       [device](const auto& entry) { return entry.second->Device == device; });
}

void VolumeLockRegistry::Forget(int fd) {
    if (auto it = locks_.find(fd); it != locks_.end()) it->second->Unmounted.clear();
}

void VolumeLockRegistry::RereadWhenUnlocked(dev_t disk) {
    if (auto it = disks_.find(disk); it != disks_.end()) it->second.RereadPending = true;
}

void VolumeLockRegistry::Release(int fd) {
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

}  // namespace platix
