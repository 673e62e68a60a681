/*
 * Turns raw Windows answer buffers and boot sectors into partitions, file system names and used
 * byte ranges. The functions keep no state and make no device calls; results go out through return
 * values and reference parameters. Sizes are checked before fields are read, and malformed input
 * gives false or an empty name. A volume bitmap may take several answers, with each call handing
 * back the cluster to go on from.
 */
#include "device/win32_disk_answers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/byte_access.h"
#include "device/win32_layouts.h"

namespace platix::win32 {
namespace {

// The MBR types of extended partitions, which only hold other partitions.
bool IsContainer(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

}  // namespace

bool ReadDriveLayoutAnswer(const std::uint8_t* data, std::size_t size, DiskLayout& layout) {
    // Reset first, so a false return leaves an empty layout and not the previous disk's.
    layout = DiskLayout{};
    if (size < drive_layout::kEntries) return false;
    const std::uint32_t style = bytes::Load32(data + drive_layout::kPartitionStyle);
    const std::uint32_t count = bytes::Load32(data + drive_layout::kPartitionCount);
    if (style != drive_layout::kStyleMbr && style != drive_layout::kStyleGpt) return false;
    // Dividing the room left avoids an overflow that multiplying a huge count could cause. A
    // 624-byte buffer has room for (624 - 48) / 144 = 4 entries.
    if (count > (size - drive_layout::kEntries) / drive_layout::kEntrySize) return false;
    layout.Table = style == drive_layout::kStyleGpt ? "gpt" : "dos";
    int nextLogical = 5;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = data + drive_layout::kEntries + i * drive_layout::kEntrySize;
        DiskPartition p;
        p.Start = static_cast<std::int64_t>(bytes::Load64(entry + drive_layout::kStartingOffset));
        p.Length = static_cast<std::int64_t>(bytes::Load64(entry + drive_layout::kPartitionLength));
        if (style == drive_layout::kStyleGpt) {
            p.Number = static_cast<int>(bytes::Load32(entry + drive_layout::kPartitionNumber));
        } else {
            const std::uint8_t type = entry[drive_layout::kMbrType];
            if (type == 0 || IsContainer(type)) continue;
            // Primary numbers follow the slot, so a gap stays a gap; logical numbers count only
            // the entries kept. With a container in slot 1, entries 4 and 8 in use and 5 another
            // container, entry 4 becomes 5 and entry 8 becomes 6.
            p.Number = i < 4 ? static_cast<int>(i) + 1 : nextLogical++;
        }
        if (p.Length <= 0 || p.Start < 0) continue;
        layout.Partitions.push_back(std::move(p));
    }
    std::sort(layout.Partitions.begin(), layout.Partitions.end(),
              [](const DiskPartition& a, const DiskPartition& b) { return a.Start < b.Start; });
    return true;
}

std::string FileSystemOfVolumeName(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // "FAT" and "FAT32" both become "vfat", while "exFAT" does not start with "fat" and stays
    // "exfat".
    if (lower.rfind("fat", 0) == 0) return "vfat";
    return lower;
}

std::string FileSystemOfBootSector(const std::uint8_t* sector, std::size_t size) {
    if (size < 512) return {};
    if (std::memcmp(sector + 3, "NTFS    ", 8) == 0) return "ntfs";
    if (std::memcmp(sector + 3, "EXFAT   ", 8) == 0) return "exfat";
    // The FAT label is at 0x36 for FAT12 and FAT16 and at 0x52 for FAT32. It counts only together
    // with the 55 AA signature.
    if (sector[510] == 0x55 && sector[511] == 0xAA &&
        (std::memcmp(sector + 0x36, "FAT", 3) == 0 || std::memcmp(sector + 0x52, "FAT32", 5) == 0))
        return "vfat";
    return {};
}

// Joins neighbouring set bits into one range. With first = 8, 4096-byte clusters and a first byte
// of 0x0E, bits 1 to 3 give a range of 12288 bytes at volumeStart + 9 * 4096. The outputs stay
// untouched on false.
bool AddVolumeBitmapAnswer(const std::uint8_t* data, std::size_t size, std::int64_t clusterBytes,
                           std::int64_t volumeStart, ByteRanges& used, std::int64_t& nextLcn,
                           std::int64_t& clusters) {
    if (size < volume_bitmap::kBuffer || clusterBytes <= 0) return false;
    const std::int64_t first = static_cast<std::int64_t>(bytes::Load64(data + volume_bitmap::kStartingLcn));
    const std::int64_t count = static_cast<std::int64_t>(bytes::Load64(data + volume_bitmap::kBitmapSize));
    if (first < 0 || count < 0) return false;
    const std::uint8_t* bits = data + volume_bitmap::kBuffer;
    // The answer holds what fits of the bitmap; its last byte may be only partly the volume's.
    const std::int64_t held = std::min<std::int64_t>(count, static_cast<std::int64_t>(size - volume_bitmap::kBuffer) * 8);
    std::int64_t runStart = -1;
    // The extra step at k == held counts as a free cluster, which closes a run that reaches the
    // end without reading past the bitmap.
    for (std::int64_t k = 0; k <= held; ++k) {
        const bool inUse = k < held && (bits[k / 8] >> (k % 8) & 1) != 0;
        if (inUse && runStart < 0) runStart = k;
        if (!inUse && runStart >= 0) {
            used.Add(volumeStart + (first + runStart) * clusterBytes, (k - runStart) * clusterBytes);
            runStart = -1;
        }
    }
    nextLcn = first + held;
    // The answer's size counts from its own first cluster, so adding `first` gives the whole
    // volume's count.
    clusters = first + count;
    return true;
}

}  // namespace platix::win32
