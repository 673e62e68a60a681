// The kernel's partitions of a disk made to match its partition table. A disk the
// kernel scans reads its table again on BLKRRPART; a loop disk attached without
// partition scanning (or a kernel without the table's parser) is told of each
// partition with BLKPG, as partx does. A loop device keeps the partitions it was
// told of after it is detached, so the next disk on the same device finds another
// disk's partitions there until they are deleted.
#include <fcntl.h>
#include <linux/blkpg.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <thread>

#include "device/linux/linux_backend.h"
#include "device/linux/linux_errors.h"
#include "device/linux/linux_sysfs.h"

namespace platix {
namespace {

constexpr auto kStep = std::chrono::milliseconds(50);
// The system's device manager opens a partition for a moment to probe what it
// holds; the kernel refuses to delete or resize it meanwhile (EBUSY).
constexpr int kBusySteps = 60;
// How long a node may take to appear after the kernel made its partition.
constexpr int kNodeSteps = 100;

struct Known {
    int Number = 0;
    std::string Name;  // as sysfs names it: "loop0p1"
    std::int64_t Start = 0, Length = 0;
    dev_t Device = 0;
};

// The partitions the kernel knows of the disk whose sysfs folder is `diskDir`.
std::vector<Known> KnownPartitions(const std::string& diskDir) {
    std::vector<Known> known;
    DIR* dir = ::opendir(diskDir.c_str());
    if (dir == nullptr) return known;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string base = diskDir + "/" + name;
        const std::string number = ReadAttribute(base + "/partition");
        const std::string start = ReadAttribute(base + "/start"), size = ReadAttribute(base + "/size");
        const std::string dev = ReadAttribute(base + "/dev");
        const std::size_t colon = dev.find(':');
        if (number.empty() || start.empty() || size.empty() || colon == std::string::npos) continue;
        Known k;
        k.Number = std::atoi(number.c_str());
        k.Name = name;
        // sysfs counts 512-byte units whatever the sector size.
        k.Start = std::strtoll(start.c_str(), nullptr, 10) * 512;
        k.Length = std::strtoll(size.c_str(), nullptr, 10) * 512;
        k.Device = makedev(std::strtoul(dev.c_str(), nullptr, 10), std::strtoul(dev.c_str() + colon + 1, nullptr, 10));
        known.push_back(k);
    }
    ::closedir(dir);
    std::sort(known.begin(), known.end(), [](const Known& a, const Known& b) { return a.Number < b.Number; });
    return known;
}

const Known* FindKnown(const std::vector<Known>& known, int number) {
    for (const Known& k : known)
        if (k.Number == number) return &k;
    return nullptr;
}

bool InPlace(const Known* k, const DiskPartition& p) { return k && k->Start == p.Start && k->Length == p.Length; }

bool AllInPlace(const std::vector<Known>& known, const std::vector<DiskPartition>& table) {
    if (known.size() != table.size()) return false;
    return std::all_of(table.begin(), table.end(),
                       [&](const DiskPartition& p) { return InPlace(FindKnown(known, p.Number), p); });
}

// Tells the kernel of one partition (BLKPG); 0 or the errno of its refusal.
int Tell(int fd, int op, int number, std::int64_t start, std::int64_t length) {
    blkpg_partition part{};
    part.start = start;
    part.length = length;
    part.pno = number;
    blkpg_ioctl_arg arg{};
    arg.op = op;
    arg.datalen = sizeof part;
    arg.data = &part;
    for (int tries = 0;; ++tries) {
        if (::ioctl(fd, BLKPG, &arg) == 0) return 0;
        const int err = errno;
        if (err != EBUSY || tries >= kBusySteps) return err;
        std::this_thread::sleep_for(kStep);
    }
}

// The disk's sysfs folder; empty when `disk` is no whole disk.
std::string DiskFolder(const std::string& disk) {
    struct stat st {};
    if (::stat(disk.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
    const BlockOwner owner = OwnerOfBlockDevice(st.st_rdev);
    return owner.Found && owner.Partition == 0 ? owner.DiskDir : std::string();
}

}  // namespace

bool LinuxBackend::MatchPartitionNodes(const std::string& disk, const std::vector<DiskPartition>& given,
                                       PartitionNodes& nodes) {
    nodes = PartitionNodes{};
    std::vector<DiskPartition> table;
    for (const DiskPartition& p : given)
        if (p.Number >= 1 && p.Length > 0) table.push_back(p);
    const std::string diskDir = DiskFolder(disk);
    if (diskDir.empty()) {
        Fail(kErrorInvalidFunction, ENOTBLK);
        nodes.Error = LastError();
        return false;
    }
    const int fd = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail(errno);
        nodes.Error = LastError();
        return false;
    }
    int refused = 0;
    const auto note = [&](int err) {
        if (err != 0 && refused == 0) refused = err;
    };
    std::vector<Known> known = KnownPartitions(diskDir);
    // A disk the kernel scans gets its partitions from the kernel's own reading;
    // elsewhere the re-read is refused (or finds nothing) and BLKPG does the rest.
    if (!AllInPlace(known, table) && ::ioctl(fd, BLKRRPART) == 0) known = KnownPartitions(diskDir);
    if (!AllInPlace(known, table)) {
        // First what the table does not hold where the kernel has it, so nothing of
        // it overlaps the partitions that follow.
        for (const Known& k : known) {
            const auto held = std::find_if(table.begin(), table.end(),
                                           [&](const DiskPartition& p) { return p.Number == k.Number; });
            if (held != table.end() && held->Start == k.Start) continue;
            const int err = Tell(fd, BLKPG_DEL_PARTITION, k.Number, 0, 0);
            note(err);
            if (err == 0) nodes.Dropped.push_back({k.Number, "/dev/" + k.Name, k.Start, k.Length});
        }
        known = KnownPartitions(diskDir);
        // Partitions that shrink make room before those that grow.
        std::vector<DiskPartition> order = table;
        std::stable_sort(order.begin(), order.end(), [&](const DiskPartition& a, const DiskPartition& b) {
            const Known* ka = FindKnown(known, a.Number);
            const Known* kb = FindKnown(known, b.Number);
            const bool shrinksA = ka && ka->Length > a.Length, shrinksB = kb && kb->Length > b.Length;
            return shrinksA && !shrinksB;
        });
        for (const DiskPartition& p : order) {
            const Known* k = FindKnown(known, p.Number);
            if (k && k->Start == p.Start && k->Length != p.Length)
                note(Tell(fd, BLKPG_RESIZE_PARTITION, p.Number, p.Start, p.Length));
        }
        for (const DiskPartition& p : table)
            if (!FindKnown(known, p.Number)) note(Tell(fd, BLKPG_ADD_PARTITION, p.Number, p.Start, p.Length));
        known = KnownPartitions(diskDir);
    }
    ::close(fd);

    // The nodes, once the system has made them.
    bool all = true;
    for (const DiskPartition& p : table) {
        const Known* k = FindKnown(known, p.Number);
        if (!InPlace(k, p)) {
            all = false;
            continue;
        }
        std::string node;
        for (int waited = 0; node.empty() && waited < kNodeSteps; ++waited) {
            node = BlockDeviceNode(k->Device, "/dev/" + k->Name);
            if (node.empty()) std::this_thread::sleep_for(kStep);
        }
        if (node.empty()) {
            note(ENOENT);
            all = false;
            continue;
        }
        nodes.Nodes.push_back({p.Number, node, p.Start, p.Length});
    }
    if (all) {
        Succeed();
        return true;
    }
    Fail(refused != 0 ? refused : ENXIO);
    nodes.Error = LastError();
    return false;
}

bool LinuxBackend::DropPartitionNodes(const std::string& disk) {
    const std::string diskDir = DiskFolder(disk);
    if (diskDir.empty()) {
        Fail(kErrorInvalidFunction, ENOTBLK);
        return false;
    }
    const int fd = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Fail(errno);
        return false;
    }
    int refused = 0;
    for (const Known& k : KnownPartitions(diskDir))
        if (const int err = Tell(fd, BLKPG_DEL_PARTITION, k.Number, 0, 0); err != 0 && refused == 0) refused = err;
    ::close(fd);
    if (refused != 0) {
        Fail(refused);
        return false;
    }
    Succeed();
    return true;
}

}  // namespace platix
