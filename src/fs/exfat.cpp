// exFAT: the boot sector's layout and the allocation bitmap named in the root
// folder. The boot region and its backup (the first 24 sectors), the FATs and
// whatever follows the cluster heap are used (the alignment gaps before the FATs
// and the heap hold nothing); a cluster is used when the bitmap marks it, and the
// bitmap's, the up-case table's and the root folder's own clusters are used
// whatever it says. Every length read from the disk is bounded by the volume's
// before it is used, and every cluster chain by the volume's cluster count.
#include "fs/exfat.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/byte_access.h"

namespace platix {

namespace {

constexpr std::int64_t kChunkBytes = 1 << 20;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFFu;
constexpr std::uint16_t kVolumeDirty = 0x0002;
constexpr std::uint16_t kActiveFat = 0x0001;
constexpr std::uint8_t kBitmapEntry = 0x81;
constexpr std::uint8_t kUpcaseEntry = 0x82;
constexpr std::int64_t kEntryBytes = 32;

struct ExfatLayout {
    std::int64_t SectorBytes = 0, ClusterBytes = 0;
    std::int64_t FatStart = 0;  // the active FAT
    std::int64_t FatsStart = 0, FatsBytes = 0;  // all of them
    std::int64_t HeapStart = 0;
    std::uint32_t Clusters = 0;
    std::uint32_t RootCluster = 0;
    int ActiveFat = 0;
    bool Dirty = false;
};

bool ReadLayout(const std::uint8_t* boot, std::int64_t partitionBytes, ExfatLayout& ex) {
    if (boot[510] != 0x55 || boot[511] != 0xAA || std::memcmp(boot + 3, "EXFAT   ", 8) != 0) return false;
    const int sectorShift = boot[0x6C], clusterShift = boot[0x6D], fats = boot[0x6E];
    // The format allows sectors of 512 B to 4 KiB and clusters up to 32 MiB.
    if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift || (fats != 1 && fats != 2))
        return false;
    const std::int64_t fatOffset = bytes::Load32(boot + 0x50);
    const std::int64_t fatLength = bytes::Load32(boot + 0x54);
    const std::int64_t heapOffset = bytes::Load32(boot + 0x58);
    const std::int64_t clusters = bytes::Load32(boot + 0x5C);
    const std::uint32_t root = bytes::Load32(boot + 0x60);
    const std::uint16_t flags = bytes::Load16(boot + 0x6A);
    const int activeFat = (flags & kActiveFat) != 0 ? 1 : 0;
    ex.SectorBytes = std::int64_t{1} << sectorShift;
    ex.ClusterBytes = ex.SectorBytes << clusterShift;
    // The boot region and its backup take the first 24 sectors; the FATs lie
    // between them and the heap; the heap lies inside the partition.
    if (fatOffset < 24 || fatLength == 0 || fatOffset + fats * fatLength > heapOffset || activeFat >= fats)
        return false;
    if (clusters == 0 || clusters > 0xFFFFFFF5 - 2 || (clusters + 2) * 4 > fatLength * ex.SectorBytes) return false;
    if (heapOffset * ex.SectorBytes + clusters * ex.ClusterBytes > partitionBytes) return false;
    if (root < 2 || root > clusters + 1) return false;
    ex.FatStart = (fatOffset + activeFat * fatLength) * ex.SectorBytes;
    ex.FatsStart = fatOffset * ex.SectorBytes;
    ex.FatsBytes = fats * fatLength * ex.SectorBytes;
    ex.HeapStart = heapOffset * ex.SectorBytes;
    ex.Clusters = static_cast<std::uint32_t>(clusters);
    ex.RootCluster = root;
    ex.ActiveFat = activeFat;
    ex.Dirty = (flags & kVolumeDirty) != 0;
    return true;
}

// A run of whole clusters, as bytes within the partition.
struct Run {
    std::int64_t Start = 0, Length = 0;
};

// What an allocation bitmap or up-case table entry names.
struct Named {
    bool Found = false;
    std::uint32_t FirstCluster = 0;
    std::uint64_t DataLength = 0;
};

class Volume {
public:
    Volume(PartitionReader& reader, const ExfatLayout& ex)
        : reader_(reader), ex_(ex), sector_(static_cast<std::size_t>(ex.SectorBytes)) {}

    std::int64_t At(std::uint32_t cluster) const {
        return ex_.HeapStart + std::int64_t{cluster - 2} * ex_.ClusterBytes;
    }
    bool InHeap(std::uint32_t cluster) const { return cluster >= 2 && cluster <= ex_.Clusters + 1; }

    // The FAT's entry for a cluster of the heap.
    bool Next(std::uint32_t cluster, std::uint32_t& next, FileSystemMap& map) {
        const std::int64_t at = ex_.FatStart + std::int64_t{cluster} * 4;
        const std::int64_t sector = at / ex_.SectorBytes;
        if (sector != cachedSector_) {
            if (!reader_.Read(sector * ex_.SectorBytes, sector_.data(), ex_.SectorBytes)) {
                map.CopyInFull(WholeReason::ExfatUnreadable);
                return false;
            }
            cachedSector_ = sector;
        }
        next = bytes::Load32(&sector_[static_cast<std::size_t>(at - sector * ex_.SectorBytes)]);
        return true;
    }

    // The runs holding `bytes` of a file whose clusters start at `first`: one run
    // when the FAT does not chain them (their entries left free), else the chain.
    // `invalid`: the reason when they do not fit the heap.
    bool Runs(std::uint32_t first, std::uint64_t bytes, WholeReason invalid, std::vector<Run>& runs,
              FileSystemMap& map) {
        runs.clear();
        const std::uint64_t count = (bytes + static_cast<std::uint64_t>(ex_.ClusterBytes) - 1) /
                                    static_cast<std::uint64_t>(ex_.ClusterBytes);
        if (!InHeap(first) || count == 0 || count > ex_.Clusters - (first - 2)) {
            map.CopyInFull(invalid);
            return false;
        }
        std::uint32_t next = 0;
        if (!Next(first, next, map)) return false;
        if (next == 0) {
            runs.push_back({At(first), static_cast<std::int64_t>(count) * ex_.ClusterBytes});
            return true;
        }
        std::uint32_t cluster = first;
        for (std::uint64_t i = 0;; ++i) {
            Add(runs, cluster);
            if (i + 1 == count) return true;
            if (!Next(cluster, next, map)) return false;
            if (!InHeap(next)) {
                map.CopyInFull(WholeWhy{WholeReason::ExfatChainBroken, first});
                return false;
            }
            cluster = next;
        }
    }

    // Reads the root folder's entries along its chain until its end entry, noting
    // the allocation bitmap of the active FAT and the up-case table; every cluster
    // of the folder is used.
    bool ReadRoot(Named& bitmap, std::vector<Named>& otherBitmaps, Named& upcase, FileSystemMap& map) {
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(ex_.ClusterBytes, kChunkBytes)));
        std::uint32_t cluster = ex_.RootCluster;
        for (std::uint32_t walked = 0;; ++walked) {
            if (walked >= ex_.Clusters || !InHeap(cluster)) {
                map.CopyInFull(WholeWhy{WholeReason::ExfatChainBroken, ex_.RootCluster});
                return false;
            }
            map.Used.Add(At(cluster), ex_.ClusterBytes);
            for (std::int64_t off = 0; off < ex_.ClusterBytes; off += static_cast<std::int64_t>(chunk.size())) {
                if (!reader_.Read(At(cluster) + off, chunk.data(), static_cast<std::int64_t>(chunk.size()))) {
                    map.CopyInFull(WholeReason::ExfatUnreadable);
                    return false;
                }
                for (std::size_t e = 0; e < chunk.size(); e += kEntryBytes) {
                    const std::uint8_t* entry = &chunk[e];
                    if (entry[0] == 0x00) return true;  // the end of the folder
                    if (entry[0] != kBitmapEntry && entry[0] != kUpcaseEntry) continue;
                    const Named named{true, bytes::Load32(entry + 20), bytes::Load64(entry + 24)};
                    if (entry[0] == kUpcaseEntry)
                        upcase = named;
                    else if ((entry[1] & 1) == ex_.ActiveFat && !bitmap.Found)
                        bitmap = named;
                    else
                        otherBitmaps.push_back(named);
                }
            }
            std::uint32_t next = 0;
            if (!Next(cluster, next, map)) return false;
            if (next == kEndOfChain) return true;
            cluster = next;
        }
    }

    // Marks the clusters the bitmap (read along its runs) says are allocated.
    bool MapBitmap(const std::vector<Run>& runs, FileSystemMap& map) {
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kChunkBytes));
        const std::int64_t clusters = ex_.Clusters;
        std::int64_t index = 0;      // the heap's cluster the next bit stands for (0 is cluster 2)
        std::int64_t runStart = -1;  // the first cluster of the used run being gathered
        auto flush = [&](std::int64_t end) {
            if (runStart >= 0)
                map.Used.Add(ex_.HeapStart + runStart * ex_.ClusterBytes, (end - runStart) * ex_.ClusterBytes);
            runStart = -1;
        };
        for (const Run& run : runs) {
            for (std::int64_t off = 0; off < run.Length && index < clusters; off += kChunkBytes) {
                const std::int64_t need = (clusters - index + 7) / 8;
                const std::int64_t bytes = std::min({kChunkBytes, run.Length - off, need});
                if (!reader_.Read(run.Start + off, chunk.data(), bytes)) {
                    map.CopyInFull(WholeReason::ExfatUnreadable);
                    return false;
                }
                for (std::int64_t b = 0; b < bytes; ++b) {
                    const std::uint8_t byte = chunk[static_cast<std::size_t>(b)];
                    const std::int64_t bits = std::min<std::int64_t>(8, clusters - index);
                    // Whole bytes that go on with the run as it is cost one test.
                    if (bits == 8 && ((byte == 0xFF && runStart >= 0) || (byte == 0 && runStart < 0))) {
                        index += 8;
                        continue;
                    }
                    for (int bit = 0; bit < bits; ++bit, ++index) {
                        const bool used = (byte >> bit & 1) != 0;
                        if (used && runStart < 0) runStart = index;
                        if (!used) flush(index);
                    }
                }
            }
        }
        flush(index);
        return true;
    }

private:
    void Add(std::vector<Run>& runs, std::uint32_t cluster) const {
        const std::int64_t at = At(cluster);
        if (!runs.empty() && runs.back().Start + runs.back().Length == at)
            runs.back().Length += ex_.ClusterBytes;
        else
            runs.push_back({at, ex_.ClusterBytes});
    }

    PartitionReader& reader_;
    const ExfatLayout& ex_;
    std::vector<std::uint8_t> sector_;
    std::int64_t cachedSector_ = -1;
};

void AddRuns(const std::vector<Run>& runs, FileSystemMap& map) {
    for (const Run& run : runs) map.Used.Add(run.Start, run.Length);
}

}  // namespace

std::string ExfatFileSystem::Recognise(std::span<const std::uint8_t> head) const {
    return head.size() >= 512 && std::memcmp(head.data() + 3, "EXFAT   ", 8) == 0 ? "exfat" : "";
}

bool ExfatFileSystem::MapUsed(PartitionReader& reader, FileSystemMap& map) const {
    std::uint8_t boot[512];
    ExfatLayout ex;
    if (reader.Length() < 512 || !reader.Read(0, boot, sizeof boot) || !ReadLayout(boot, reader.Length(), ex)) {
        map.CopyInFull(WholeReason::ExfatBootSectorInvalid);
        return true;
    }
    // A volume in use or left so may have clusters the bitmap does not show yet.
    if (ex.Dirty) {
        map.CopyInFull(WholeReason::ExfatNotCleanlyUnmounted);
        return true;
    }
    map.Used.Add(0, 24 * ex.SectorBytes);
    map.Used.Add(ex.FatsStart, ex.FatsBytes);
    const std::int64_t heapEnd = ex.HeapStart + std::int64_t{ex.Clusters} * ex.ClusterBytes;
    map.Used.Add(heapEnd, reader.Length() - heapEnd);

    Volume volume(reader, ex);
    Named bitmap, upcase;
    std::vector<Named> otherBitmaps;
    if (!volume.ReadRoot(bitmap, otherBitmaps, upcase, map)) return true;
    if (!bitmap.Found) {
        map.CopyInFull(WholeReason::ExfatNoBitmap);
        return true;
    }
    if (!upcase.Found) {
        map.CopyInFull(WholeReason::ExfatNoUpcaseTable);
        return true;
    }
    // The bitmap holds a bit for every cluster of the heap and lies inside it.
    std::vector<Run> runs;
    if (bitmap.DataLength < (std::uint64_t{ex.Clusters} + 7) / 8) {
        map.CopyInFull(WholeReason::ExfatBitmapInvalid);
        return true;
    }
    for (const Named& other : otherBitmaps) {
        if (!volume.Runs(other.FirstCluster, other.DataLength, WholeReason::ExfatBitmapInvalid, runs, map)) return true;
        AddRuns(runs, map);
    }
    if (!volume.Runs(upcase.FirstCluster, upcase.DataLength, WholeReason::ExfatUpcaseInvalid, runs, map)) return true;
    AddRuns(runs, map);
    if (!volume.Runs(bitmap.FirstCluster, bitmap.DataLength, WholeReason::ExfatBitmapInvalid, runs, map)) return true;
    AddRuns(runs, map);
    if (!volume.MapBitmap(runs, map)) return true;
    return true;
}

}  // namespace platix
