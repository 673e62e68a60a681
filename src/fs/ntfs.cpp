// NTFS. The map is libntfs-3g's, read through the device seam: the library's
// device operations read from a PartitionReader and refuse every write. The
// cluster bitmap ($Bitmap) says which clusters are used; what lies past the
// volume's last cluster (the backup boot sector in the partition's last sector) is
// always used.
#include "fs/ntfs.h"

#include <cstring>
#include <string>

#include "fs/tool_output.h"

#ifdef PLATIX_HAVE_NTFS3G
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

// The library's headers are C and define min and max as macros.
extern "C" {
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/device.h>
#include <ntfs-3g/logging.h>
#include <ntfs-3g/volume.h>
}
#undef min
#undef max

namespace platix {

namespace {

constexpr s64 kBitmapChunkBytes = 1 << 20;

struct DeviceState {
    PartitionReader* Reader = nullptr;
    s64 Position = 0;
};

DeviceState& StateOf(struct ntfs_device* dev) { return *static_cast<DeviceState*>(dev->d_private); }

int DeviceOpen(struct ntfs_device* dev, int) {
    NDevSetOpen(dev);
    return 0;
}

int DeviceClose(struct ntfs_device* dev) {
    NDevClearOpen(dev);
    return 0;
}

s64 DeviceSeek(struct ntfs_device* dev, s64 offset, int whence) {
    DeviceState& state = StateOf(dev);
    const s64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? state.Position : state.Reader->Length();
    if (base + offset < 0) {
        errno = EINVAL;
        return -1;
    }
    state.Position = base + offset;
    return state.Position;
}

s64 DevicePread(struct ntfs_device* dev, void* buffer, s64 count, s64 offset) {
    PartitionReader& reader = *StateOf(dev).Reader;
    if (offset < 0 || count < 0) {
        errno = EINVAL;
        return -1;
    }
    // Reads reaching past the partition end short, as a file's would.
    if (offset >= reader.Length()) return 0;
    if (count > reader.Length() - offset) count = reader.Length() - offset;
    if (!reader.Read(offset, buffer, count)) {
        errno = EIO;
        return -1;
    }
    return count;
}

s64 DeviceRead(struct ntfs_device* dev, void* buffer, s64 count) {
    DeviceState& state = StateOf(dev);
    const s64 n = DevicePread(dev, buffer, count, state.Position);
    if (n > 0) state.Position += n;
    return n;
}

s64 DeviceWrite(struct ntfs_device*, const void*, s64) {
    errno = EROFS;
    return -1;
}

s64 DevicePwrite(struct ntfs_device*, const void*, s64, s64) {
    errno = EROFS;
    return -1;
}

int DeviceSync(struct ntfs_device*) { return 0; }

int DeviceStat(struct ntfs_device* dev, struct stat* info) {
    std::memset(info, 0, sizeof *info);
    info->st_mode = S_IFREG | 0400;
    info->st_size = StateOf(dev).Reader->Length();
    return 0;
}

int DeviceIoctl(struct ntfs_device*, unsigned long, void*) {
    errno = ENOTTY;
    return -1;
}

struct ntfs_device_operations gReaderOperations = {
    DeviceOpen, DeviceClose, DeviceSeek, DeviceRead, DeviceWrite, DevicePread, DevicePwrite,
    DeviceSync, DeviceStat, DeviceIoctl,
};

// Adds the clusters the bitmap marks used; false when it cannot be read whole.
bool MapClusters(ntfs_volume* vol, ByteRanges& used) {
    const s64 clusterBytes = vol->cluster_size;
    const s64 bitmapBytes = (vol->nr_clusters + 7) / 8;
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(kBitmapChunkBytes));
    s64 runStart = -1;
    for (s64 at = 0; at < bitmapBytes; at += kBitmapChunkBytes) {
        const s64 bytes = std::min(kBitmapChunkBytes, bitmapBytes - at);
        if (ntfs_attr_pread(vol->lcnbmp_na, at, bytes, chunk.data()) != bytes) return false;
        const s64 firstCluster = at * 8;
        const s64 clusters = std::min(bytes * 8, vol->nr_clusters - firstCluster);
        for (s64 i = 0; i < clusters; ++i) {
            const bool set = (chunk[static_cast<std::size_t>(i >> 3)] >> (i & 7) & 1) != 0;
            const s64 cluster = firstCluster + i;
            if (set && runStart < 0) runStart = cluster;
            if (!set && runStart >= 0) {
                used.Add(runStart * clusterBytes, (cluster - runStart) * clusterBytes);
                runStart = -1;
            }
        }
    }
    if (runStart >= 0) used.Add(runStart * clusterBytes, (vol->nr_clusters - runStart) * clusterBytes);
    return true;
}

}  // namespace

bool NtfsFileSystem::MapUsed(PartitionReader& reader, FileSystemMap& map) const {
    // The library reports to standard error by default; its failures show here as a reason.
    ntfs_log_set_handler(ntfs_log_handler_null);
    DeviceState state{&reader, 0};
    char name[] = "platix-partition";
    struct ntfs_device* dev = ntfs_device_alloc(name, 0, &gReaderOperations, &state);
    if (dev == nullptr) {
        map.CopyInFull(WholeReason::NtfsCannotOpen);
        return true;
    }
    ntfs_volume* vol = ntfs_device_mount(dev, static_cast<ntfs_mount_flags>(NTFS_MNT_RDONLY | NTFS_MNT_IGNORE_HIBERFILE));
    if (vol == nullptr) {
        const int err = errno;
        ntfs_device_free(dev);
        map.CopyInFull(WholeWhy{WholeReason::NtfsVolumeCannotOpen, 0, err, std::strerror(err)});
        return true;
    }
    WholeReason why = WholeReason::None;
    if ((vol->flags & VOLUME_IS_DIRTY) != 0)
        why = WholeReason::NtfsDirty;
    else if (ntfs_volume_check_hiberfile(vol, 0) != 0)
        why = WholeReason::NtfsHibernated;
    else if (!MapClusters(vol, map.Used))
        why = WholeReason::NtfsBitmapUnreadable;
    else {
        const s64 end = vol->nr_clusters * vol->cluster_size;
        map.Used.Add(end, reader.Length() - end);
    }
    // Unmounting frees the device too.
    ntfs_umount(vol, FALSE);
    if (why != WholeReason::None) map.CopyInFull(why);
    return true;
}

}  // namespace platix

#else

namespace platix {

bool NtfsFileSystem::MapUsed(PartitionReader&, FileSystemMap&) const { return false; }

}  // namespace platix

#endif

namespace platix {

std::string NtfsFileSystem::Recognise(std::span<const std::uint8_t> head) const {
    return head.size() >= 512 && std::memcmp(head.data() + 3, "NTFS    ", 8) == 0 ? "ntfs" : "";
}

bool NtfsFileSystem::Check(const RunTool& run, const std::string& where, std::int64_t* least,
                           std::span<const std::uint8_t>) const {
    std::string output;
    if (!run({"ntfsresize", "--info", "--no-progress-bar", where}, output, 0)) return false;
    if (least != nullptr) *least = NumberAfter(output, "You might resize at");
    return true;
}

bool NtfsFileSystem::Shrink(const RunTool& run, const std::string& where, std::int64_t bytes) const {
    std::string output;
    return run({"ntfsresize", "--force", "--no-progress-bar", "--size", std::to_string(bytes), where}, output, 0) &&
           ClearResizeMark(run, where);
}

bool NtfsFileSystem::Grow(const RunTool& run, const std::string& where) const {
    std::string output;
    return run({"ntfsresize", "--force", "--no-progress-bar", where}, output, 0);
}

// ntfsresize leaves the volume marked for a check by Windows; it checked the volume
// itself before and after, so the mark is taken off again.
bool NtfsFileSystem::ClearResizeMark(const RunTool& run, const std::string& where) const {
    std::string output;
    return run({"ntfsfix", "--clear-dirty", where}, output, 0);
}

IdResult NtfsFileSystem::NewId(const RunTool& run, const IdPlace& place) const {
    const std::string node = place.Node();
    if (node.empty()) return {IdOutcome::NoNode};
    std::string output;
    return {run({"ntfslabel", "--new-serial", node}, output, 0) ? IdOutcome::NewUuid : IdOutcome::ToolFailed};
}

}  // namespace platix
