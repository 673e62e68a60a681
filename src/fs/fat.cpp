// FAT12/16/32: the boot sector's layout and the first FAT. The reserved sectors,
// the FATs and FAT12/16's root folder are always used; a data cluster is used
// when its FAT entry is not 0 (bad clusters included, so their state is kept).
#include "fs/fat.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "base/byte_access.h"

namespace platix {

namespace {

// A multiple of 2 and of 4, so no FAT16 or FAT32 entry is split between two pieces of the table.
constexpr std::int64_t kFatChunkBytes = 1 << 20;

// Offsets are bytes from the partition's start. Clusters leaves out the two reserved FAT entries,
// so cluster numbers run from 2 to Clusters + 1 and cluster n starts at DataStart + (n - 2) *
// ClusterBytes.
struct FatLayout {
    std::int64_t SectorBytes = 0, ClusterBytes = 0;
    std::int64_t FatStart = 0, FatBytes = 0;  // the first FAT
    std::int64_t DataStart = 0, Clusters = 0;
    int Bits = 0;  // 12, 16 or 32
};

std::uint32_t Le16(const std::uint8_t* p) { return bytes::Load16(p); }
std::uint32_t Le32(const std::uint8_t* p) { return bytes::Load32(p); }
bool PowerOfTwo(std::int64_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Reads only the first 512 bytes of boot. After false, fat must not be used: the last test runs
// when it is already filled.
bool ReadLayout(const std::uint8_t* boot, std::int64_t partitionBytes, FatLayout& fat) {
    if (boot[510] != 0x55 || boot[511] != 0xAA) return false;
    const std::int64_t sectorBytes = Le16(boot + 11);
    const std::int64_t perCluster = boot[13];
    const std::int64_t reserved = Le16(boot + 14);
    const std::int64_t fats = boot[16];
    const std::int64_t rootEntries = Le16(boot + 17);
    // A 16-bit count of 0 means the 32-bit field holds the number; the FAT size below works the
    // same way.
    const std::int64_t sectors = Le16(boot + 19) != 0 ? Le16(boot + 19) : Le32(boot + 32);
    const std::int64_t fatSectors = Le16(boot + 22) != 0 ? Le16(boot + 22) : Le32(boot + 36);
    if (sectorBytes < 512 || sectorBytes > 4096 || !PowerOfTwo(sectorBytes) || !PowerOfTwo(perCluster) ||
        reserved == 0 || fats == 0 || fatSectors == 0)
        return false;
    // Root entries take 32 bytes each, rounded up to whole sectors: 512 entries in 512-byte
    // sectors give 32. FAT32 has 0 here, as its root folder lies in clusters.
    const std::int64_t rootSectors = (rootEntries * 32 + sectorBytes - 1) / sectorBytes;
    const std::int64_t dataSector = reserved + fats * fatSectors + rootSectors;
    // Keeps the cluster count from going negative and the volume inside the partition, which
    // MapUsed relies on when it subtracts the data's end from the length.
    if (sectors <= dataSector || sectors * sectorBytes > partitionBytes) return false;
    fat.SectorBytes = sectorBytes;
    fat.ClusterBytes = sectorBytes * perCluster;
    fat.FatStart = reserved * sectorBytes;
    fat.FatBytes = fatSectors * sectorBytes;
    fat.DataStart = dataSector * sectorBytes;
    fat.Clusters = (sectors - dataSector) / perCluster;
    // The cluster count alone decides the width: 4084 clusters make FAT12, 4085 make FAT16 and
    // 65525 make FAT32.
    fat.Bits = fat.Clusters < 4085 ? 12 : fat.Clusters < 65525 ? 16 : 32;
    // The FAT must hold an entry for every cluster (and the two reserved ones).
    return (fat.Clusters + 2) * fat.Bits <= fat.FatBytes * 8;
}

// Here n counts from the table's first byte, not always from the FAT's. FAT12 packs two entries
// into three bytes: entry 3 starts at byte 4 and, being odd, is the upper 12 bits of the pair.
// FAT32's top four bits are reserved and masked off.
std::uint32_t Entry(const std::vector<std::uint8_t>& table, std::int64_t n, int bits) {
    if (bits == 32) return Le32(&table[static_cast<std::size_t>(n * 4)]) & 0x0FFFFFFFu;
    if (bits == 16) return Le16(&table[static_cast<std::size_t>(n * 2)]);
    const std::uint32_t pair = Le16(&table[static_cast<std::size_t>(n * 3 / 2)]);
    return (n & 1) != 0 ? pair >> 4 : pair & 0x0FFFu;
}

}  // namespace

std::string FatFileSystem::Recognise(std::span<const std::uint8_t> head) const {
    if (head.size() < 512 || head[510] != 0x55 || head[511] != 0xAA) return {};
    const bool fat = std::memcmp(head.data() + 0x36, "FAT", 3) == 0 || std::memcmp(head.data() + 0x52, "FAT32", 5) == 0;
    return fat ? "vfat" : "";
}

bool FatFileSystem::MapUsed(PartitionReader& reader, FileSystemMap& map) const {
    std::vector<std::uint8_t> boot(4096);
    const std::int64_t bootBytes = std::min<std::int64_t>(4096, reader.Length());
    FatLayout fat;
    if (bootBytes < 512 || !reader.Read(0, boot.data(), bootBytes) || !ReadLayout(boot.data(), reader.Length(), fat)) {
        // The result is still true, because false would say that there is no reader for FAT.
        map.CopyInFull(WholeReason::FatBootSectorInvalid);
        return true;
    }
    map.Used.Add(0, fat.DataStart);
    const std::int64_t dataEnd = fat.DataStart + fat.Clusters * fat.ClusterBytes;
    // Sectors too few to make a last cluster, and whatever lies behind the volume, count as used.
    map.Used.Add(dataEnd, reader.Length() - dataEnd);

    // The table in pieces of whole entries (FAT12's is small enough to read at once).
    const std::int64_t entryBytes = fat.Bits / 8;
    // An odd number of FAT12 entries rounds down: 101 give 151 bytes, yet entry 100 reads bytes
    // 150 and 151. The 2 extra bytes cover that.
    const std::int64_t tableBytes = fat.Bits == 12 ? (fat.Clusters + 2) * 3 / 2 + 2 : (fat.Clusters + 2) * entryBytes;
    const std::int64_t chunk = fat.Bits == 12 ? tableBytes : kFatChunkBytes;
    std::vector<std::uint8_t> table;
    // First cluster of the open run, -1 for none. It outlives each piece, so a run across their
    // border becomes one range.
    std::int64_t runStart = -1;
    for (std::int64_t at = 0; at < tableBytes; at += chunk) {
        const std::int64_t bytes = std::min(chunk, tableBytes - at);
        table.assign(static_cast<std::size_t>(bytes + 1), 0);
        if (!reader.Read(fat.FatStart + at, table.data(), bytes)) {
            map.CopyInFull(WholeReason::FatTableUnreadable);
            return true;
        }
        const std::int64_t first = fat.Bits == 12 ? 0 : at / entryBytes;
        const std::int64_t last = fat.Bits == 12 ? fat.Clusters + 2 : (at + bytes) / entryBytes;
        for (std::int64_t n = std::max<std::int64_t>(first, 2); n < last; ++n) {
            const bool used = Entry(table, fat.Bits == 12 ? n : n - first, fat.Bits) != 0;
            if (used && runStart < 0) runStart = n;
            if (!used && runStart >= 0) {
                // A run from cluster 5 that meets a free cluster 8 starts 3 clusters into the data
                // and is 3 long.
                map.Used.Add(fat.DataStart + (runStart - 2) * fat.ClusterBytes, (n - runStart) * fat.ClusterBytes);
                runStart = -1;
            }
        }
    }
    // A run up to the last cluster meets no free entry that would close it.
    if (runStart >= 0)
        map.Used.Add(fat.DataStart + (runStart - 2) * fat.ClusterBytes, (fat.Clusters + 2 - runStart) * fat.ClusterBytes);
    return true;
}

// The volume ID lives in the boot sector (and the FAT32 copy of it).
IdResult FatFileSystem::NewId(const RunTool&, const IdPlace& place) const {
    const Handle disk = place.Disk;
    const std::uint32_t sectorSize = place.SectorSize;
    std::vector<std::uint8_t> boot(sectorSize);
    std::random_device random;
    const std::uint32_t id = random();
    auto readAt = [&](std::int64_t at) {
        return SeekTo(disk, at) == at && ReadDevice(disk, boot.data(), sectorSize) == sectorSize;
    };
    auto writeAt = [&](std::int64_t at) {
        return SeekTo(disk, at) == at && WriteDevice(disk, boot.data(), sectorSize) == sectorSize;
    };
    if (!readAt(place.Start)) return {IdOutcome::WriteFailed, LastError()};
    // FAT32 leaves the 16-bit FAT size at 0, and its longer parameter block moves the ID from byte
    // 39 to 67.
    const bool fat32 = boot[22] == 0 && boot[23] == 0;
    const std::size_t field = fat32 ? 67 : 39;
    const std::uint32_t backup = fat32 ? static_cast<std::uint32_t>(boot[50] | boot[51] << 8) : 0;
    for (int i = 0; i < 4; ++i) boot[field + i] = static_cast<std::uint8_t>(id >> (8 * i));
    bool written = writeAt(place.Start);
    if (written && backup != 0 && backup != 0xFFFF) {
        const std::int64_t at = place.Start + static_cast<std::int64_t>(backup) * sectorSize;
        if (readAt(at)) {
            // The buffer now holds the backup's own bytes, so the ID goes in again and the rest of
            // that sector stays as it was.
            for (int i = 0; i < 4; ++i) boot[field + i] = static_cast<std::uint8_t>(id >> (8 * i));
            written = writeAt(at);
        }
    }
    if (!written || !FlushDevice(disk)) return {IdOutcome::WriteFailed, LastError()};
    return {IdOutcome::NewSerial};
}

}  // namespace platix
