// The partition table of a disk and the file-system kind of each partition, by
// libblkid.
#include <blkid/blkid.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "device/linux/linux_backend.h"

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
    Succeed();
    return true;
}

}  // namespace platix
