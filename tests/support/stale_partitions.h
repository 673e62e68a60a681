// A loop device that still holds the partitions of another disk, as a tool that
// used the device before and detached it without deleting them leaves it: a disk
// of four partitions is attached, its partitions are made known (partx -a), and it
// is detached again. The next disk on that device finds those partitions there.
// When the guard goes, every partition node of the device goes too (also those a
// test or the program made since): partx -d. Needs root.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace platix::testing {

class StalePartitions {
public:
    // The other disk is `file`, 96 MiB: partition 1 from sector 2048 of 100,000
    // sectors, then 10, 30 and 4 MiB, each after the one before.
    explicit StalePartitions(const std::string& file) {
        std::filesystem::resize_file((std::ofstream(file).close(), file), 96LL << 20);
        if (RunProgram({"sgdisk", "-n1:2048:+100000", "-n2:0:+10M", "-n3:0:+30M", "-n4:0:+4M", file}).code != 0) return;
        const ProgramRun attached = RunProgram({"losetup", "--find", "--show", file});
        std::string device = attached.out.substr(0, attached.out.find('\n'));
        if (attached.code != 0 || device.rfind("/dev/loop", 0) != 0) return;
        path_ = device;
        const bool added = RunProgram({"partx", "-a", path_}).code == 0;
        RunProgram({"losetup", "-d", path_});
        ready_ = added && Nodes().size() == 4;
    }
    ~StalePartitions() { Drop(); }
    StalePartitions(const StalePartitions&) = delete;
    StalePartitions& operator=(const StalePartitions&) = delete;

    // The device holds the other disk's four partitions and is detached.
    bool Ready() const { return ready_; }
    const std::string& Path() const { return path_; }

    // The device's partition nodes now, by name.
    std::vector<std::string> Nodes() const {
        std::vector<std::string> nodes;
        if (path_.empty()) return nodes;
        const std::string name = path_.substr(path_.rfind('/') + 1);
        std::error_code none;
        for (const auto& entry : std::filesystem::directory_iterator("/sys/class/block/" + name, none))
            if (std::filesystem::exists(entry.path() / "partition")) nodes.push_back(entry.path().filename().string());
        std::sort(nodes.begin(), nodes.end());
        return nodes;
    }
    // Where the kernel has partition `number` of the device: "start size", in
    // 512-byte units; "" when it has none.
    std::string Place(int number) const {
        const std::string name = path_.substr(path_.rfind('/') + 1);
        const std::string part = "/sys/class/block/" + name + "/" + name + "p" + std::to_string(number);
        std::ifstream start(part + "/start"), size(part + "/size");
        long long first = 0, count = 0;
        if (!(start >> first) || !(size >> count)) return {};
        return std::to_string(first) + " " + std::to_string(count);
    }

    // Deletes every partition node of the device (partx reports an error for a
    // detached device, and deletes them all the same).
    void Drop() {
        if (!path_.empty()) RunProgram({"partx", "-d", path_});
    }

private:
    std::string path_;
    bool ready_ = false;
};

// A file attached to one chosen loop device (`losetup DEVICE FILE`), without
// partition scanning; its partition nodes are deleted and it is detached when
// the guard goes.
class LoopAt {
public:
    LoopAt(const std::string& device, const std::string& file) : path_(device) {
        attached_ = RunProgram({"losetup", device, file}).code == 0;
    }
    ~LoopAt() {
        if (!attached_) return;
        RunProgram({"partx", "-d", path_});
        RunProgram({"losetup", "-d", path_});
    }
    LoopAt(const LoopAt&) = delete;
    LoopAt& operator=(const LoopAt&) = delete;
    bool Attached() const { return attached_; }

private:
    std::string path_;
    bool attached_ = false;
};

}  // namespace platix::testing
