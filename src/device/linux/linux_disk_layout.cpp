// The partition table of a disk and the file-system kind of each partition, by
// libblkid.
#include <blkid/blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "device/linux/linux_backend.h"
#include "device/linux/linux_mounts.h"
#include "device/linux/linux_sysfs.h"

namespace platix {

namespace {

struct ProbeFree {
    void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};
using Probe = std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeFree>;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

std::string Value(blkid_probe probe, const char* name) {
    const char* data = nullptr;
    std::size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &data, &length) != 0 || data == nullptr) return {};
    return std::string(data, strnlen(data, length));
}

// The file system inside [start, start + length) of `fd`: its blkid name and label.
void ProbeFileSystem(int fd, std::uint32_t sectorSize, DiskPartition& partition) {
    Probe probe(blkid_new_probe());
    if (!probe || blkid_probe_set_device(probe.get(), fd, partition.Start, partition.Length) != 0) return;
    blkid_probe_set_sectorsize(probe.get(), sectorSize);
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_LABEL);
    blkid_probe_enable_partitions(probe.get(), 0);
    // An ambiguous result (two signatures) stays unknown: the partition is copied whole.
    if (blkid_do_safeprobe(probe.get()) != 0) return;
    partition.FileSystem = Value(probe.get(), "TYPE");
    partition.Label = Value(probe.get(), "LABEL");
}

// The devices of the file systems mounted writable now (the file system's own
// options: a read-only bind of a writable file system still changes).
std::vector<dev_t> WritableMounts() {
    std::vector<dev_t> devices;
    for (const MountEntry& entry : ReadMountInfo()) {
        if (entry.SuperOptions.rfind("rw", 0) != 0) continue;
        devices.push_back(entry.Device);
        if (struct stat st {}; entry.Source.rfind("/dev/", 0) == 0 && ::stat(entry.Source.c_str(), &st) == 0 &&
                               S_ISBLK(st.st_mode))
            devices.push_back(st.st_rdev);
    }
    return devices;
}

// Marks the partitions of disk `device` that the kernel knows and that are mounted writable.
void MarkWritableMounts(dev_t device, std::vector<DiskPartition>& partitions) {
    const BlockOwner owner = OwnerOfBlockDevice(device);
    if (!owner.Found || owner.Partition != 0) return;
    const std::vector<dev_t> writable = WritableMounts();
    DIR* dir = ::opendir(owner.DiskDir.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string sub = owner.DiskDir + "/" + entry->d_name;
        if (entry->d_name[0] == '.' || ReadAttribute(sub + "/partition").empty()) continue;
        const std::string numbers = ReadAttribute(sub + "/dev");
        const std::size_t colon = numbers.find(':');
        if (colon == std::string::npos) continue;
        const dev_t part = makedev(std::strtoul(numbers.c_str(), nullptr, 10),
                                   std::strtoul(numbers.c_str() + colon + 1, nullptr, 10));
        if (std::find(writable.begin(), writable.end(), part) == writable.end()) continue;
        // sysfs counts in 512-byte units whatever the sector size.
        const std::int64_t start = std::strtoll(ReadAttribute(sub + "/start").c_str(), nullptr, 10) * 512;
        for (DiskPartition& partition : partitions)
            if (partition.Start == start) partition.MountedReadWrite = true;
    }
    ::closedir(dir);
}

}  // namespace

bool LinuxBackend::ReadDiskLayout(Handle h, std::uint32_t sectorSize, DiskLayout& layout) {
    OpenFile* file = FindWithAccess(h, kGenericRead);
    if (file == nullptr) return false;
    layout = DiskLayout{};
    // A descriptor of its own: blkid reads into buffers of its own at positions of
    // its own, which a handle opened to bypass the cache would refuse, and it must
    // not move the handle's position.
    const std::string self = "/proc/self/fd/" + std::to_string(file->fd);
    Descriptor fd(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_LARGEFILE));
    if (fd.Get() < 0) {
        Fail(errno);
        return false;
    }
    Probe probe(blkid_new_probe());
    if (!probe || blkid_probe_set_device(probe.get(), fd.Get(), 0, 0) != 0) {
        Fail(errno != 0 ? errno : EIO);
        return false;
    }
    blkid_probe_set_sectorsize(probe.get(), sectorSize);
    blkid_probe_enable_superblocks(probe.get(), 0);
    blkid_probe_enable_partitions(probe.get(), 1);
    blkid_probe_set_partitions_flags(probe.get(), BLKID_PARTS_ENTRY_DETAILS);
    blkid_partlist list = blkid_probe_get_partitions(probe.get());
    blkid_parttable table = list != nullptr ? blkid_partlist_get_table(list) : nullptr;
    if (table == nullptr) {
        Fail(kErrorInvalidFunction, ENOTSUP);
        return false;
    }
    if (const char* type = blkid_parttable_get_type(table); type != nullptr) layout.Table = type;
    const int count = blkid_partlist_numof_partitions(list);
    for (int i = 0; i < count; ++i) {
        blkid_partition part = blkid_partlist_get_partition(list, i);
        if (part == nullptr || blkid_partition_is_extended(part)) continue;
        // A nested table (a BSD label inside a partition) describes part of a
        // partition already listed.
        if (blkid_partition_get_table(part) != table) continue;
        DiskPartition partition;
        partition.Number = blkid_partition_get_partno(part);
        // blkid counts in 512-byte units whatever the sector size.
        partition.Start = static_cast<std::int64_t>(blkid_partition_get_start(part)) * 512;
        partition.Length = static_cast<std::int64_t>(blkid_partition_get_size(part)) * 512;
        if (partition.Length <= 0) continue;
        ProbeFileSystem(fd.Get(), sectorSize, partition);
        layout.Partitions.push_back(std::move(partition));
    }
    std::sort(layout.Partitions.begin(), layout.Partitions.end(),
              [](const DiskPartition& a, const DiskPartition& b) { return a.Start < b.Start; });
    if (file->device != 0) MarkWritableMounts(file->device, layout.Partitions);
    Succeed();
    return true;
}

}  // namespace platix
