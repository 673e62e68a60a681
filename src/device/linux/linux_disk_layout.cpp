// The partition table of a disk and the file-system kind of each partition, by
// libblkid.
#include <blkid/blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_ranges.h"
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

// Reads the partition table on `fd` and probes each partition's file system.
// 0, or ENOTSUP when there is no table, or the errno of what failed. The MBR's
// extended containers go to `containers`.
int ProbeLayout(int fd, std::uint32_t sectorSize, DiskLayout& layout, std::vector<DiskPartition>& containers) {
    layout = DiskLayout{};
    containers.clear();
    Probe probe(blkid_new_probe());
    if (!probe || blkid_probe_set_device(probe.get(), fd, 0, 0) != 0) return errno != 0 ? errno : EIO;
    blkid_probe_set_sectorsize(probe.get(), sectorSize);
    blkid_probe_enable_superblocks(probe.get(), 0);
    blkid_probe_enable_partitions(probe.get(), 1);
    blkid_probe_set_partitions_flags(probe.get(), BLKID_PARTS_ENTRY_DETAILS);
    blkid_partlist list = blkid_probe_get_partitions(probe.get());
    blkid_parttable table = list != nullptr ? blkid_partlist_get_table(list) : nullptr;
    if (table == nullptr) return ENOTSUP;
    if (const char* type = blkid_parttable_get_type(table); type != nullptr) layout.Table = type;
    const int count = blkid_partlist_numof_partitions(list);
    for (int i = 0; i < count; ++i) {
        blkid_partition part = blkid_partlist_get_partition(list, i);
        if (part == nullptr) continue;
        // A nested table (a BSD label inside a partition) describes part of a
        // partition already listed.
        if (blkid_partition_get_table(part) != table) continue;
        DiskPartition partition;
        partition.Number = blkid_partition_get_partno(part);
        // blkid counts in 512-byte units whatever the sector size.
        partition.Start = static_cast<std::int64_t>(blkid_partition_get_start(part)) * 512;
        partition.Length = static_cast<std::int64_t>(blkid_partition_get_size(part)) * 512;
        if (partition.Length <= 0) continue;
        if (blkid_partition_is_extended(part)) {
            containers.push_back(std::move(partition));
            continue;
        }
        ProbeFileSystem(fd, sectorSize, partition);
        layout.Partitions.push_back(std::move(partition));
    }
    std::sort(layout.Partitions.begin(), layout.Partitions.end(),
              [](const DiskPartition& a, const DiskPartition& b) { return a.Start < b.Start; });
    return 0;
}

// A sparse copy, in an anonymous memory file, of the parts of a disk that a
// reader gives: blkid reads only descriptors. Zeros are never written, so the
// file holds only the data of the areas asked for.
class SparseDisk {
public:
    SparseDisk(int fd, std::int64_t size, const DiskBytesReader& read) : fd_(fd), size_(size), read_(read) {}

    // Copies [start, start + length), clipped to the disk, where not copied yet.
    bool Fill(std::int64_t start, std::int64_t length) {
        const std::int64_t from = std::max<std::int64_t>(start, 0);
        const std::int64_t to = std::min(size_, start + std::max<std::int64_t>(length, 0));
        if (to <= from) return true;
        const ByteRanges missing = asked_.Complement(size_).Clip(from, to - from);
        asked_.Add(from, to - from);
        for (const ByteRange& r : missing.Ranges())
            for (std::int64_t at = r.Start; at < r.End();) {
                const std::int64_t n = std::min<std::int64_t>(kChunk, r.End() - at);
                std::fill(buffer_.begin(), buffer_.begin() + n, std::uint8_t{0});
                read_(at, buffer_.data(), n);  // what fails stays zeros; the reader's caller knows
                if (std::any_of(buffer_.begin(), buffer_.begin() + n, [](std::uint8_t b) { return b != 0; }) &&
                    ::pwrite(fd_, buffer_.data(), static_cast<std::size_t>(n), at) != n)
                    return false;
                at += n;
            }
        return true;
    }
    std::int64_t Asked() const { return asked_.TotalBytes(); }
    // `count` bytes at `offset` of the copy.
    bool Get(std::int64_t offset, std::uint8_t* data, std::int64_t count) const {
        return ::pread(fd_, data, static_cast<std::size_t>(count), offset) == count;
    }

private:
    static constexpr std::int64_t kChunk = 1 << 20;
    int fd_;
    std::int64_t size_;
    const DiskBytesReader& read_;
    ByteRanges asked_;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kChunk);
};

// What blkid reads of a partition's file system lies, for the kinds it knows,
// in its first MiB; NTFS also needs the first records of its MFT, which its boot
// sector places anywhere in the volume.
constexpr std::int64_t kHeadBytes = 1 << 20;
constexpr std::int64_t kMftBytes = 64 * 1024;

std::uint64_t LoadLittle(const std::uint8_t* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

void FillFileSystemAreas(SparseDisk& disk, const DiskPartition& partition) {
    if (!disk.Fill(partition.Start, std::min(partition.Length, kHeadBytes))) return;
    std::uint8_t boot[512];
    if (!disk.Get(partition.Start, boot, sizeof boot) || std::memcmp(boot + 3, "NTFS    ", 8) != 0) return;
    const std::uint64_t bytesPerSector = LoadLittle(boot + 0x0B, 2);
    const std::uint64_t perCluster = boot[0x0D];
    const std::uint64_t cluster = bytesPerSector * (perCluster > 0x80 ? (1ULL << (256 - perCluster)) : perCluster);
    const std::uint64_t mft = LoadLittle(boot + 0x30, 8);
    if (cluster == 0 || mft > static_cast<std::uint64_t>(partition.Length) / cluster) return;
    disk.Fill(partition.Start + static_cast<std::int64_t>(mft * cluster),
              std::min<std::int64_t>(kMftBytes, partition.Length - static_cast<std::int64_t>(mft * cluster)));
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
    std::vector<DiskPartition> containers;
    if (const int failed = ProbeLayout(fd.Get(), sectorSize, layout, containers); failed != 0) {
        if (failed == ENOTSUP)
            Fail(kErrorInvalidFunction, ENOTSUP);
        else
            Fail(failed);
        return false;
    }
    if (file->device != 0) MarkWritableMounts(file->device, layout.Partitions);
    Succeed();
    return true;
}

bool LinuxBackend::ReadDiskLayoutOf(const DiskBytesReader& read, std::int64_t size, std::uint32_t sectorSize,
                                    DiskLayout& layout) {
    layout = DiskLayout{};
    if (size <= 0 || !read) {
        Fail(kErrorInvalidParameter, EINVAL);
        return false;
    }
    Descriptor fd(::memfd_create("platix-disk-layout", MFD_CLOEXEC));
    if (fd.Get() < 0 || ::ftruncate(fd.Get(), size) != 0) {
        Fail(errno);
        return false;
    }
    // The table at the start and (GPT's backup) at the end; then each partition's
    // file-system areas, and the first MiB of an MBR's extended container and after
    // each logical partition in it, where the next logical one's EBR lies. Each
    // probe may find more partitions (an EBR chain one link further), so this goes
    // on until a round asks for nothing new.
    SparseDisk disk(fd.Get(), size, read);
    if (!disk.Fill(0, kHeadBytes) || !disk.Fill(size - kHeadBytes, kHeadBytes)) {
        Fail(errno != 0 ? errno : EIO);
        return false;
    }
    constexpr int kMostRounds = 256;
    int failed = 0;
    for (int round = 0; round < kMostRounds; ++round) {
        std::vector<DiskPartition> containers;
        failed = ProbeLayout(fd.Get(), sectorSize, layout, containers);
        if (failed != 0) break;
        const std::int64_t before = disk.Asked();
        for (const DiskPartition& c : containers) {
            disk.Fill(c.Start, std::min(c.Length, kHeadBytes));
            for (const DiskPartition& p : layout.Partitions)
                if (p.Start >= c.Start && p.Start + p.Length < c.Start + c.Length)
                    disk.Fill(p.Start + p.Length, std::min(kHeadBytes, c.Start + c.Length - p.Start - p.Length));
        }
        for (const DiskPartition& p : layout.Partitions) FillFileSystemAreas(disk, p);
        if (disk.Asked() == before) break;
    }
    if (failed != 0) {
        layout = DiskLayout{};
        if (failed == ENOTSUP)
            Fail(kErrorInvalidFunction, ENOTSUP);
        else
            Fail(failed);
        return false;
    }
    Succeed();
    return true;
}

}  // namespace platix
