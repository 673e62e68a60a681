// Partitions and mounts on a loop device a test attached itself, taken down again
// when the guards go, also when the test fails. Needs root.
#pragma once

#include <sys/mount.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "device/linux/linux_volumes.h"

namespace platix::testing {

inline bool HaveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool RunQuietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits until the system's device manager (where there is one) has gone over the
// disks just changed: it probes a new file system or partition table for a moment,
// holding the disk while it does.
inline void SettleDevices() {
    if (HaveTool("udevadm")) RunQuietly("udevadm settle --timeout=10");
}

// The mount id of the file system mounted at `path` now, or an empty text.
inline std::string MountAt(const std::string& path) {
    std::ifstream file("/proc/self/mountinfo");
    std::string line;
    std::string found;
    while (std::getline(file, line)) {
        for (const MountEntry& entry : ParseMountInfo(line))
            if (entry.MountPoint == path) found = line.substr(0, line.find(' '));
    }
    return found;
}

// The loop device's partitions made known to the kernel, and forgotten again.
class PartitionsAdded {
public:
    explicit PartitionsAdded(const std::string& device) : device_(device) { added_ = RunQuietly("partx -a " + device_); }
    ~PartitionsAdded() {
        if (added_) RunQuietly("partx -d " + device_);
    }
    PartitionsAdded(const PartitionsAdded&) = delete;
    PartitionsAdded& operator=(const PartitionsAdded&) = delete;
    bool Added() const { return added_; }

private:
    std::string device_;
    bool added_ = false;
};

// The test's own ext4 mount, unmounted at the end whatever state the test left it in.
class MountGuard {
public:
    MountGuard(const std::string& device, const std::string& folder, unsigned long flags = 0) : folder_(folder) {
        mounted_ = ::mount(device.c_str(), folder.c_str(), "ext4", flags, nullptr) == 0;
    }
    ~MountGuard() { Unmount(); }
    MountGuard(const MountGuard&) = delete;
    MountGuard& operator=(const MountGuard&) = delete;
    bool Mounted() const { return mounted_; }
    void Unmount() {
        while (!MountAt(folder_).empty()) {
            if (::umount2(folder_.c_str(), 0) != 0 && ::umount2(folder_.c_str(), MNT_DETACH) != 0) break;
        }
    }

private:
    std::string folder_;
    bool mounted_ = false;
};

}  // namespace platix::testing
