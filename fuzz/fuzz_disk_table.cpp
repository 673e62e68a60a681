// Any byte string as the start of a disk: its partition table read with 512- and
// 4096-byte sectors, as it is and with the CRCs of its GPT headers and entry
// arrays made right (so the fuzzer's changes reach what lies behind the checks),
// then rewritten for a disk twice its size (the backup GPT moved to the new end,
// the last partition grown, new identities) through the in-memory device backend.
// The reader must give a table whose parts agree with what it says it found, and
// the rewrite must write only inside the disk.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/memory_backend.h"
#include "table/disk_table.h"

namespace {

constexpr const char* kDisk = R"(\\.\PhysicalDrive0)";

void Check(const platix::DiskTable& table, std::uint32_t sectorSize) {
    if (table.SectorSize != sectorSize || table.Mbr.size() != 512) std::abort();
    switch (table.Kind) {
        case platix::TableKind::None:
            if (!table.Partitions.empty()) std::abort();
            break;
        case platix::TableKind::Mbr:
            if (table.Partitions.size() > 4) std::abort();
            for (const platix::TablePartition& p : table.Partitions)
                if (p.Number < 1 || p.Number > 4) std::abort();
            break;
        case platix::TableKind::Gpt: {
            if (table.Header.size() < 92 || table.Header.size() > sectorSize) std::abort();
            std::uint32_t count = 0, size = 0;
            std::memcpy(&count, table.Header.data() + 80, 4);
            std::memcpy(&size, table.Header.data() + 84, 4);
            if (table.Entries.size() != static_cast<std::size_t>(count) * size) std::abort();
            for (const platix::TablePartition& p : table.Partitions)
                if (p.Number < 1 || static_cast<std::uint32_t>(p.Number) > count) std::abort();
            break;
        }
    }
}

std::uint64_t Load(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
void Store32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The disk with the CRCs of the GPT headers at sector 1 and at its last sector
// (and of the entry arrays they name, where those lie inside it) set to match.
std::vector<std::uint8_t> Sealed(const std::uint8_t* data, std::size_t size, std::uint32_t sectorSize) {
    std::vector<std::uint8_t> disk(data, data + size);
    const std::uint64_t sectors = size / sectorSize;
    for (const std::uint64_t lba : {std::uint64_t{1}, sectors - 1}) {
        if (sectors < 2) break;
        std::uint8_t* h = disk.data() + lba * sectorSize;
        if (std::memcmp(h, "EFI PART", 8) != 0) continue;
        const std::uint64_t headerSize = Load(h + 12, 4);
        if (headerSize < 92 || headerSize > sectorSize) continue;
        const std::uint64_t entriesLba = Load(h + 72, 8), entryBytes = Load(h + 80, 4) * Load(h + 84, 4);
        if (entriesLba < sectors && entryBytes <= size - entriesLba * sectorSize)
            Store32(h + 88, platix::Crc32(disk.data() + entriesLba * sectorSize, entryBytes));
        Store32(h + 16, 0);
        Store32(h + 16, platix::Crc32(h, headerSize));
    }
    return disk;
}

void ReadAndRewrite(const std::uint8_t* data, std::size_t size, std::uint32_t sectorSize) {
    const auto length = static_cast<std::int64_t>(size);
    const platix::DiskBytesReader read = [&](std::int64_t offset, void* out, std::int64_t count) {
        if (offset < 0 || count < 0 || offset > length || count > length - offset) return false;
        if (count > 0) std::memcpy(out, data + offset, static_cast<std::size_t>(count));
        return true;
    };
    platix::DiskTable table;
    platix::TableFailure why;
    if (!platix::ReadDiskTable(read, sectorSize, length, table, why)) {
        if (why.Fault == platix::TableFault::None) std::abort();
        return;
    }
    Check(table, sectorSize);
    if (table.Kind == platix::TableKind::None) return;
    (void)table.RequiredBytes();

    platix::testing::MemoryBackend backend;
    platix::ScopedDeviceBackend guard(backend);
    const std::int64_t diskBytes = 2 * length / sectorSize * sectorSize;
    platix::testing::MemoryObject& disk = backend.AddDisk(0, diskBytes, sectorSize);
    disk.data.assign(data, data + size);
    const platix::Handle h = platix::OpenDevice(kDisk, platix::kGenericRead | platix::kGenericWrite,
                                                platix::kShareRead, platix::kOpenExisting,
                                                platix::kFileAttributeNormal);
    if (h == platix::kInvalidHandle) std::abort();
    platix::TableEdits edits;
    edits.GrowLast = true;
    edits.NewIds = true;
    platix::TableRewrite done;
    why = platix::TableFailure{};
    if (!platix::RewriteDiskTable(h, table, diskBytes, edits, done, why) && why.Fault == platix::TableFault::None)
        std::abort();
    platix::CloseDevice(h);
    if (static_cast<std::int64_t>(disk.data.size()) > diskBytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const std::uint32_t sectorSize : {512u, 4096u}) {
        ReadAndRewrite(data, size, sectorSize);
        const std::vector<std::uint8_t> sealed = Sealed(data, size, sectorSize);
        ReadAndRewrite(sealed.data(), sealed.size(), sectorSize);
    }
    return 0;
}
