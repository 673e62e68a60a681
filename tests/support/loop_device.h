// A loop device attached to a file for the length of a test, and detached again
// (exactly that device) when the guard goes, also when the test fails. Needs root.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace platix::testing {

class LoopDevice {
public:
    // Attaches `file`; Attached() is false when that is not possible here. With
    // `partitionScan` the kernel re-reads the partition table on request (BLKRRPART).
    explicit LoopDevice(const std::string& file, unsigned sectorSize = 0, bool partitionScan = false) {
        if (geteuid() != 0) return;
        std::string command = "losetup -f --show";
        if (sectorSize != 0) command += " --sector-size " + std::to_string(sectorSize);
        if (partitionScan) command += " --partscan";
        command += " '" + file + "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return;
        char line[256] = {};
        const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
        pclose(pipe);
        std::string device = got ? line : "";
        while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
        // A printed name means a device was attached and must be detached again.
        if (device.rfind("/dev/loop", 0) == 0) path_ = device;
    }
    ~LoopDevice() {
        if (!path_.empty()) std::system(("losetup -d '" + path_ + "' 2>/dev/null").c_str());
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool Attached() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    // "loop3"
    std::string Name() const { return path_.substr(path_.rfind('/') + 1); }

private:
    std::string path_;
};

}  // namespace platix::testing
