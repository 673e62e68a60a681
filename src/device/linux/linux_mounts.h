// The mounted volumes: mount points of file systems that live on block devices.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platix {

inline constexpr std::size_t kMaxVolumeRoots = 128;

// Mount points, in file order, of the /proc/self/mountinfo lines whose mount
// source starts with "/dev/"; octal escapes such as \040 are decoded. At most
// `limit` entries.
std::vector<std::string> ParseMountRoots(std::string_view mountinfo, std::size_t limit = kMaxVolumeRoots);

// Undoes the kernel's \ooo escapes of a mountinfo field.
std::string DecodeMountField(std::string_view field);

// The mount roots of this process's mount namespace now.
std::vector<std::string> MountedVolumeRoots();

}  // namespace platix
