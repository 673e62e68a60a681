// Any byte string as the start of a partition: the FAT, exFAT and swap readers map its
// used bytes through a PartitionReader over the in-memory device backend. The
// partition is longer than the input (reading zeros past it), so a FAT whose boot
// sector names a volume of a few MiB is read as it would be on a disk. Either the
// partition is copied whole with a reason, or every used range lies inside it.
#include <cstdint>
#include <cstdlib>

#include "fs/exfat.h"
#include "fs/fat.h"
#include "fs/swap.h"
#include "support/memory_backend.h"

namespace {

// Holds a small FAT32 (at least 65,525 clusters of one sector) and keeps a FAT
// that fills it cheap enough to read for every input.
constexpr std::int64_t kPartitionBytes = 40LL << 20;

void Map(const platix::FileSystem& fs, platix::PartitionReader& reader) {
    platix::FileSystemMap map;
    if (!fs.MapUsed(reader, map)) std::abort();
    if (map.InFull) {
        if (map.Why.Reason == platix::WholeReason::None || !map.Used.Empty()) std::abort();
        return;
    }
    for (const platix::ByteRange& r : map.Used.Ranges())
        if (r.Start < 0 || r.Length <= 0 || r.End() > reader.Length()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platix::testing::MemoryBackend backend;
    platix::ScopedDeviceBackend guard(backend);
    platix::testing::MemoryObject& disk = backend.AddDisk(0, kPartitionBytes, 512);
    disk.data.assign(data, data + size);
    const platix::Handle h = platix::OpenDevice(R"(\\.\PhysicalDrive0)", platix::kGenericRead, platix::kShareRead,
                                                platix::kOpenExisting, platix::kFileAttributeNormal);
    if (h == platix::kInvalidHandle) std::abort();
    {
        platix::PartitionReader reader(h, 0, kPartitionBytes, 512);
        Map(platix::FatFileSystem{}, reader);
        Map(platix::ExfatFileSystem{}, reader);
        Map(platix::SwapFileSystem{}, reader);
    }
    platix::CloseDevice(h);
    return 0;
}
