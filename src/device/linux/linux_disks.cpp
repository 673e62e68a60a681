/*
 * Lists the machine's whole disks from /sys/block and gives them numbers that stay fixed for the
 * life of a DiskNumbering object. Names pass from the directory scan through a filter and a
 * natural sort into a list that grows only at its end. Each query of the numbering scans again
 * first, so it follows disks that come and go.
 */
#include "device/linux/linux_disks.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <variant>

namespace platix {

namespace {

// A disk name as a sequence of text and number parts.
using NamePart = std::variant<std::uint64_t, std::string_view>;

constexpr std::uint64_t kMaxPart = std::numeric_limits<std::uint64_t>::max();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// "sdab" -> {"sd", 27}: the kernel names these disks a..z, aa..zz, aaa...
bool SplitLetterSuffix(std::string_view name, std::vector<NamePart>& parts) {
    for (std::string_view family : {"sd", "vd", "hd", "xvd"}) {
        if (name.size() <= family.size() || name.substr(0, family.size()) != family) continue;
        std::string_view letters = name.substr(family.size());
        // Eight letters keep the index far below the 64-bit limit. Longer suffixes, and names with
        // digits such as "sda1", fall back to the general split in SplitName.
        if (!std::all_of(letters.begin(), letters.end(), IsLower) || letters.size() > 8) continue;
        std::uint64_t index = 0;
        // Letters count from 1, not 0, so that length matters: "z" gives 26, "aa" 27 and "ab" 28.
        // With a as 0, "a" and "aa" would be equal.
        for (char c : letters) index = index * 26 + static_cast<std::uint64_t>(c - 'a' + 1);
        parts.emplace_back(family);
        parts.emplace_back(index);
        return true;
    }
    return false;
}

// Cuts a name into alternating runs of text and digits: "nvme0n1" becomes "nvme", 0, "n", 1. Text
// parts are views into the name, which must outlive them.
std::vector<NamePart> SplitName(std::string_view name) {
    std::vector<NamePart> parts;
    if (SplitLetterSuffix(name, parts)) return parts;
    std::size_t i = 0;
    while (i < name.size()) {
        std::size_t j = i;
        if (IsDigit(name[i])) {
            std::uint64_t value = 0;
            while (j < name.size() && IsDigit(name[j])) {
                const auto digit = static_cast<std::uint64_t>(name[j] - '0');
                // A digit run too large for 64 bits sticks at the maximum instead of wrapping
                // round to a small number.
                value = value > (kMaxPart - digit) / 10 ? kMaxPart : value * 10 + digit;
                ++j;
            }
            parts.emplace_back(value);
        } else {
            while (j < name.size() && !IsDigit(name[j])) ++j;
            parts.emplace_back(name.substr(i, j - i));
        }
        i = j;
    }
    return parts;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

bool DiskNameLess(std::string_view a, std::string_view b) {
    const std::vector<NamePart> pa = SplitName(a);
    const std::vector<NamePart> pb = SplitName(b);
    // Numbers sort before text; std::variant orders by alternative first.
    if (pa != pb) return pa < pb;
    // Different names can split into equal parts, as "sda" and "sd1" both give "sd", 1. Comparing
    // the raw text keeps the order strict and the sort repeatable.
    return a < b;
}

std::vector<std::string> SelectWholeDisks(std::vector<BlockDeviceEntry> entries) {
    std::vector<std::string> names;
    for (BlockDeviceEntry& entry : entries) {
        const std::string_view name = entry.Name;
        if (name.empty() || StartsWith(name, "ram") || StartsWith(name, "zram")) continue;
        if (StartsWith(name, "loop") && !entry.HasBackingFile) continue;
        // The view called name refers to this string, so it must not be used after the move.
        names.push_back(std::move(entry.Name));
    }
    std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) { return DiskNameLess(x, y); });
    return names;
}

std::vector<std::string> ListWholeDisks() {
    std::vector<BlockDeviceEntry> entries;
    DIR* dir = opendir("/sys/block");
    if (dir == nullptr) return {};
    while (const dirent* item = readdir(dir)) {
        BlockDeviceEntry entry;
        entry.Name = item->d_name;
        if (entry.Name.empty() || entry.Name[0] == '.') continue;
        if (StartsWith(entry.Name, "loop")) {
            // The kernel shows this attribute only while the loop device is attached, so a failed
            // open means there is no backing file.
            std::ifstream backing("/sys/block/" + entry.Name + "/loop/backing_file");
            std::string file;
            entry.HasBackingFile = backing && std::getline(backing, file) && !file.empty();
        }
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return SelectWholeDisks(std::move(entries));
}

// Only ever appends, because the position is the disk's number. With sda and sdb numbered, and sda
// and sdc present, sdc becomes 2 while sdb keeps 1. A name that returns finds its old slot.
void UpdateDiskNumbering(std::vector<std::string>& numbered, const std::vector<std::string>& present) {
    for (const std::string& name : present)
        if (std::find(numbered.begin(), numbered.end(), name) == numbered.end()) numbered.push_back(name);
}

const std::vector<std::string>& DiskNumbering::Current() {
    UpdateDiskNumbering(numbered_, ListWholeDisks());
    return numbered_;
}

std::string DiskNumbering::NodePath(std::uint32_t n) {
    // One scan serves both the update and the presence test, so the two cannot disagree about
    // which disks exist.
    const std::vector<std::string> present = ListWholeDisks();
    UpdateDiskNumbering(numbered_, present);
    if (n < numbered_.size() && std::find(present.begin(), present.end(), numbered_[n]) != present.end())
        return "/dev/" + numbered_[n];
    return "/dev/platix-no-disk-" + std::to_string(n);
}

}  // namespace platix
