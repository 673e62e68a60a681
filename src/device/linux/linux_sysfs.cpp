/*
 * Turns block device numbers into sysfs directories, owning disks and /dev nodes. The kernel's
 * "/sys/dev/block" links are the starting point: resolving one gives the directory from which
 * OwnerOfBlockDevice and BlockDeviceNode derive names and parents. Failures are reported as empty
 * texts, false or an unset Found, not as exceptions or error codes.
 */
#include "device/linux/linux_sysfs.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace platix {

namespace {

// realpath follows the link, say for 8:1, to the real directory, whose parents show where the
// device hangs. A number without an entry gives an empty path.
std::string SysfsDirOf(dev_t device) {
    const std::string link = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    char resolved[PATH_MAX];
    if (::realpath(link.c_str(), resolved) == nullptr) return {};
    return resolved;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsNodeOf(const std::string& path, dev_t device) {
    struct stat st {};
    // stat follows symbolic links, so a link to the right node is accepted too.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == device;
}

}  // namespace

std::string ReadAttribute(const std::string& path) {
    std::string text = ReadAttributeBytes(path, 4096);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    return text;
}

std::string ReadAttributeBytes(const std::string& path, std::size_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::string bytes(limit, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(limit));
    // A file shorter than `limit` puts the stream in a failed state, yet gcount still holds the
    // bytes read.
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

BlockOwner OwnerOfBlockDevice(dev_t device) {
    BlockOwner owner;
    const std::string dir = SysfsDirOf(device);
    if (dir.empty()) return owner;
    const std::string partition = ReadAttribute(dir + "/partition");
    // Only partitions have a "partition" attribute, so its absence means a whole disk.
    if (partition.empty()) {
        owner.DiskDir = dir;
        owner.DiskDevice = device;
    } else {
        // A partition's directory lies directly inside its disk's: ".../sda/sda1" leads to
        // ".../sda".
        owner.DiskDir = dir.substr(0, dir.rfind('/'));
        owner.Partition = static_cast<std::uint32_t>(std::strtoul(partition.c_str(), nullptr, 10));
        const std::string dev = ReadAttribute(owner.DiskDir + "/dev");
        const std::size_t colon = dev.find(':');
        // Found stays false here although DiskDir and Partition are already set, so callers must
        // test Found first.
        if (colon == std::string::npos) return owner;
        owner.DiskDevice = makedev(std::strtoul(dev.c_str(), nullptr, 10), std::strtoul(dev.c_str() + colon + 1, nullptr, 10));
    }
    owner.DiskName = BaseName(owner.DiskDir);
    owner.Found = true;
    return owner;
}

bool BlockDeviceOf(int fd, dev_t& device) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode)) return false;
    // st_rdev is the device the node stands for; st_dev would be the file system holding the node.
    device = st.st_rdev;
    return true;
}

std::string BlockDeviceNode(dev_t device, const std::string& preferred) {
    if (IsNodeOf(preferred, device)) return preferred;
    const std::string dir = SysfsDirOf(device);
    if (!dir.empty()) {
        std::string name = BaseName(dir);
        for (char& c : name)
            if (c == '!') c = '/';  // sysfs writes the slashes of nested node names as '!'
        const std::string named = "/dev/" + name;
        // Each candidate is checked against the device number, since a node of the expected name
        // may be missing or belong to another device.
        if (IsNodeOf(named, device)) return named;
    }
    const std::string numbered = "/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    if (IsNodeOf(numbered, device)) return numbered;
    return {};
}

}  // namespace platix
