// The physical disks of the machine: the whole-disk block devices of /sys/block,
// numbered in natural name order (sda, sdb, ..., sdz, sdaa; nvme0n1, nvme0n2, nvme1n1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platix {

struct BlockDeviceEntry {
    std::string Name;          // as in /sys/block, e.g. "sda"
    bool HasBackingFile = false;  // loop devices: attached to a file
};

// Natural order of disk names: the letters after sd/vd/hd/xvd count like a number
// in base 26 (sdz < sdaa), digit runs compare by value, other text byte by byte.
bool DiskNameLess(std::string_view a, std::string_view b);

// Leaves out RAM disks (ram*, zram*) and loop devices without a backing file,
// and sorts the rest with DiskNameLess.
std::vector<std::string> SelectWholeDisks(std::vector<BlockDeviceEntry> entries);

// The disks of this machine now, by name.
std::vector<std::string> ListWholeDisks();

// Brings a run's disk numbering up to date with the disks present now: a disk keeps
// its number for the whole run (a number chosen in a dialog must still name the
// same disk when the copy starts), a disk that has gone keeps its slot, and new
// disks get the next numbers in natural order.
void UpdateDiskNumbering(std::vector<std::string>& numbered, const std::vector<std::string>& present);

// A run's disk numbers, kept by the backend that hands them out.
class DiskNumbering {
public:
    // The disk names by number, brought up to date.
    const std::vector<std::string>& Current();
    // "/dev/" + the name of disk n; for an n past the end, or a disk that has gone,
    // a path that does not exist.
    std::string NodePath(std::uint32_t n);

private:
    std::vector<std::string> numbered_;
};

}  // namespace platix
