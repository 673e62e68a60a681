// The device nodes of a disk's partitions: the kernel names them after the disk,
// with a "p" between when the disk's name ends in a digit (loop0p1, nvme0n1p2, sda3).
#include <fcntl.h>
#include <linux/blkpg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <thread>

#include "device/linux/linux_backend.h"

namespace platix {
namespace {

// What sysfs says of a partition the kernel knows: start and length in bytes.
bool KnownPartition(const std::string& name, std::int64_t& start, std::int64_t& length) {
    std::ifstream startFile("/sys/class/block/" + name + "/start"), sizeFile("/sys/class/block/" + name + "/size");
    long long sectors = 0, first = 0;
    if (!(startFile >> first) || !(sizeFile >> sectors)) return false;
    start = first * 512;  // sysfs counts 512-byte units whatever the sector size
    length = sectors * 512;
    return true;
}

// Tells the kernel of a partition (BLKPG), as partx does for a disk it does not scan.
bool TellKernel(const std::string& disk, int op, int number, std::int64_t start, std::int64_t length) {
    const int fd = ::open(disk.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    blkpg_partition part{};
    part.start = start;
    part.length = length;
    part.pno = number;
    blkpg_ioctl_arg arg{};
    arg.op = op;
    arg.datalen = sizeof part;
    arg.data = &part;
    const bool done = ::ioctl(fd, BLKPG, &arg) == 0;
    ::close(fd);
    return done;
}

}  // namespace

std::string LinuxBackend::PartitionDevicePath(const std::string& disk, int number, std::int64_t start,
                                              std::int64_t length) {
    const std::string resolved = CanonicalPath(disk);
    if (resolved.rfind("/dev/", 0) != 0 || number < 1) return {};
    const bool digit = std::isdigit(static_cast<unsigned char>(resolved.back())) != 0;
    const std::string node = resolved + (digit ? "p" : "") + std::to_string(number);
    const std::string name = node.substr(5);
    // The kernel reads a changed table again in a moment, or (a loop disk without
    // partition scanning) never: then it is told.
    for (int waited = 0; waited < 100; ++waited) {
        std::int64_t knownStart = 0, knownLength = 0;
        const bool known = KnownPartition(name, knownStart, knownLength);
        struct stat st {};
        if (known && knownStart == start && knownLength == length && ::stat(node.c_str(), &st) == 0 &&
            S_ISBLK(st.st_mode))
            return node;
        if (waited == 20) {
            if (known && knownStart == start)
                TellKernel(resolved, BLKPG_RESIZE_PARTITION, number, start, length);
            else if (known)
                TellKernel(resolved, BLKPG_DEL_PARTITION, number, 0, 0) &&
                    TellKernel(resolved, BLKPG_ADD_PARTITION, number, start, length);
            else
                TellKernel(resolved, BLKPG_ADD_PARTITION, number, start, length);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

}  // namespace platix
