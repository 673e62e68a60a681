// The mounted file systems of this process's mount namespace, as libmount reads
// /proc/self/mountinfo.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platix {

inline constexpr std::size_t kMaxVolumeRoots = 128;

// One line of /proc/self/mountinfo, escapes decoded.
struct MountEntry {
    dev_t Device = 0;          // major:minor as the kernel shows it
    std::string Root;          // the folder of the file system mounted there
    std::string MountPoint;
    std::string MountOptions;  // per mount: rw, nosuid, relatime, ...
    std::string FsType;
    std::string Source;
    std::string SuperOptions;  // per file system
};
// The lines of a mountinfo text in file order; lines that are no mountinfo line are left out.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
std::vector<MountEntry> ReadMountInfo();

// Mount points, in file order, of the mountinfo lines whose mount source starts
// with "/dev/". At most `limit` entries.
std::vector<std::string> ParseMountRoots(std::string_view mountinfo, std::size_t limit = kMaxVolumeRoots);

// Undoes the kernel's \ooo escapes of a mountinfo field.
std::string DecodeMountField(std::string_view field);

// The mount roots of this process's mount namespace now.
std::vector<std::string> MountedVolumeRoots();

}  // namespace platix
