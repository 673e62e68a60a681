/*
 * Reads a disk's partition table into a DiskTable and writes an edited one back, working on the
 * raw little-endian bytes. Sector 0 decides between MBR and GPT; a GPT copy is accepted only when
 * its CRCs and ranges hold, tried at sector 1 and then at the last sector. For a rewrite,
 * RewriteDiskTable first applies a new end of the last partition in memory, then RewriteTable or
 * RewriteMbr makes the other edits and writes. The raw bytes and the Partitions list describe the
 * same entries: slot Number - 1 in the bytes belongs to the partition with that Number.
 */
#include "table/disk_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

#include "table/partition_reader.h"

namespace platix {
namespace {

constexpr std::int64_t kMbrSize = 512;
constexpr std::size_t kMbrEntries = 446, kMbrEntrySize = 16;
constexpr std::uint8_t kProtectiveType = 0xEE;
// The last header field used, the entry array's CRC at 88, ends at byte 92, so a header of at
// least this size can be read without further bounds checks.
constexpr std::size_t kGptHeaderMin = 92;
// Where the fields of a GPT header and of an entry lie.
enum : std::size_t {
    kHeaderSizeAt = 12, kHeaderCrcAt = 16, kMyLbaAt = 24, kAlternateAt = 32, kFirstUsableAt = 40,
    kLastUsableAt = 48, kDiskGuidAt = 56, kEntriesLbaAt = 72, kEntryCountAt = 80, kEntrySizeAt = 84,
    kEntriesCrcAt = 88,
};
enum : std::size_t { kEntryUniqueAt = 16, kEntryFirstAt = 32, kEntryLastAt = 40 };

// Little-endian: the loop starts at the highest byte, so the bytes 34 12 give 0x1234. At most 8
// bytes fit the result.
std::uint64_t Get(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
// The low byte goes first. Bits above `bytes` are dropped silently, so a caller writing a 4-byte
// field must keep the value within 32 bits.
void Put(std::uint8_t* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::int64_t Get64(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::int64_t>(Get(b.data() + at, 8));
}
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(Get(b.data() + at, 4));
}

bool IsZero(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

// A header's CRC is computed with its own CRC field as zero. The header is taken by value, so the
// caller's stored CRC survives for the comparison.
std::uint32_t HeaderCrc(std::vector<std::uint8_t> header) {
    Put(header.data() + kHeaderCrcAt, 0, 4);
    return Crc32(header.data(), header.size());
}

// The entry array is read whole: a header naming a larger one (up to 65,536
// entries of up to 4 GiB each) is damaged, not a reason to allocate it.
constexpr std::uint64_t kMostEntryBytes = 32 << 20;
// The furthest byte a sector number read from a table may name: sums and products
// of such offsets stay inside 64 bits.
constexpr std::uint64_t kMostTableBytes = std::uint64_t{1} << 62;

// A GPT header at sector `lba` with a sound CRC, and its entry array with a sound
// CRC, inside the disk; false when either is missing or damaged, or a used entry
// names a range no disk has (its end before its start, or beyond 2^62 bytes).
bool ReadGpt(const DiskBytesReader& read, std::uint32_t ss, std::int64_t diskBytes, std::int64_t lba,
             DiskTable& table) {
    std::vector<std::uint8_t> sector(ss);
    if (!read(lba * ss, sector.data(), ss) || std::memcmp(sector.data(), "EFI PART", 8) != 0) return false;
    // The size is needed before the CRC can be checked, since it says how many bytes the CRC
    // covers. Holding it to one sector keeps the copy below inside the buffer.
    const std::uint32_t headerSize = static_cast<std::uint32_t>(Get(sector.data() + kHeaderSizeAt, 4));
    if (headerSize < kGptHeaderMin || headerSize > ss) return false;
    std::vector<std::uint8_t> header(sector.begin(), sector.begin() + headerSize);
    // A header must also name the sector it was read from; a copy that belongs at another place is
    // refused even when its CRC is right.
    if (HeaderCrc(header) != Get32(header, kHeaderCrcAt) || Get64(header, kMyLbaAt) != lba) return false;
    const std::uint32_t count = Get32(header, kEntryCountAt), size = Get32(header, kEntrySizeAt);
    // The entry fields read below end at byte 48, well inside the 128-byte minimum.
    if (size < 128 || size % 8 != 0 || count == 0 || count > 65536) return false;
    const std::uint64_t entryBytes = std::uint64_t{count} * size;
    const std::uint64_t entriesLba = Get(header.data() + kEntriesLbaAt, 8);
    const auto disk = static_cast<std::uint64_t>(diskBytes);
    // The sector number is compared before it is multiplied, so neither the product nor the
    // subtraction can wrap. On a disk of 1,048,576 bytes with 512-byte sectors, an array of 16,384
    // bytes may start at sector 2016 at the latest.
    if (entryBytes > kMostEntryBytes || entriesLba > disk / ss || entryBytes > disk - entriesLba * ss) return false;
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(entryBytes));
    if (!read(static_cast<std::int64_t>(entriesLba * ss), entries.data(), static_cast<std::int64_t>(entryBytes)) ||
        Crc32(entries.data(), entries.size()) != Get32(header, kEntriesCrcAt))
        return false;
    std::vector<TablePartition> partitions;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* e = entries.data() + static_cast<std::size_t>(i) * size;
        // Sixteen zero bytes as the type mark an unused slot. The number still follows the
        // position: used slots 0 and 2 become partitions 1 and 3.
        if (IsZero(e, 16)) continue;
        const std::uint64_t first = Get(e + kEntryFirstAt, 8), last = Get(e + kEntryLastAt, 8);
        // With this limit (last + 1) * ss is at most 2^62. One bad entry refuses the whole copy,
        // which lets the caller try the other one.
        if (first > last || last >= kMostTableBytes / ss) return false;
        partitions.push_back({static_cast<int>(i + 1), static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)});
    }
    // The table is filled only after every check has passed, so a refused primary copy leaves
    // nothing behind when the backup is tried.
    table.Header = std::move(header);
    table.Entries = std::move(entries);
    table.Partitions = std::move(partitions);
    return true;
}

// Byte 4 of an entry is its type, byte 8 its first sector and byte 12 its sector count. Last is
// inclusive: first 2048 with count 1000 gives 3047. Empty slots are skipped but keep their number.
void ReadMbrPartitions(DiskTable& table) {
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint8_t* e = table.Mbr.data() + kMbrEntries + i * kMbrEntrySize;
        const std::int64_t first = static_cast<std::int64_t>(Get(e + 8, 4)), count = static_cast<std::int64_t>(Get(e + 12, 4));
        if (e[4] == 0 || count == 0) continue;
        table.Partitions.push_back({static_cast<int>(i + 1), first, first + count - 1});
    }
}

// Writes whole sectors at `offset`.
bool WriteAt(Handle disk, std::int64_t offset, const std::uint8_t* data, std::int64_t count, TableFailure& why) {
    // A short write counts as a failure, just like a seek that ends elsewhere.
    if (SeekTo(disk, offset) != offset || WriteDevice(disk, data, count) != count) {
        why = {TableFault::Unwritable, LastError(), offset};
        return false;
    }
    return true;
}

// Fills 16 bytes from two draws, then fixes the version and variant bits. The version lies in byte
// 7, not 6, because the GUID's third field is stored low byte first.
void RandomGuid(std::mt19937_64& random, std::uint8_t* guid) {
    Put(guid, random(), 8);
    Put(guid + 8, random(), 8);
    guid[7] = static_cast<std::uint8_t>((guid[7] & 0x0F) | 0x40);  // version 4, stored little-endian
    guid[8] = static_cast<std::uint8_t>((guid[8] & 0x3F) | 0x80);  // the variant of RFC 4122
}

std::mt19937_64 Seeded() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
}

// Edits a copy of the 512 MBR bytes and writes it only if done.Changed is set. That flag may
// already be true on entry, when RewriteDiskTable has put a new partition end into table.Mbr.
bool RewriteMbr(Handle disk, const DiskTable& table, std::int64_t diskBytes, const TableEdits& edits,
                TableRewrite& done, TableFailure& why) {
    std::vector<std::uint8_t> mbr = table.Mbr;
    const std::int64_t sectors = diskBytes / table.SectorSize;
    if (edits.GrowLast && !table.Partitions.empty()) {
        // The partition that ends furthest is chosen by its sectors, since slots need not be in
        // disk order.
        const auto last = std::max_element(table.Partitions.begin(), table.Partitions.end(),
                                           [](const TablePartition& a, const TablePartition& b) { return a.Last < b.Last; });
        std::uint8_t* e = mbr.data() + kMbrEntries + static_cast<std::size_t>(last->Number - 1) * kMbrEntrySize;
        const std::uint8_t type = e[4];
        // An extended partition's logical ones have their own chain: left alone.
        const bool extended = type == 0x05 || type == 0x0F || type == 0x85;
        // `end` is exclusive and held to what the 32-bit count can express. A partition at 2048 on
        // a disk of 8,000,000,000 sectors gets end 4,294,969,343, so its count is 4,294,967,295.
        const std::int64_t end = std::min<std::int64_t>(sectors, 0xFFFFFFFFLL + last->First);
        // The entry can only grow here; when the disk offers no sector beyond its present end, it
        // stays as it is.
        if (!extended && end - 1 > last->Last) {
            Put(e + 12, static_cast<std::uint64_t>(end - last->First), 4);
            done.GrownNumber = last->Number;
            done.GrownStart = last->First * table.SectorSize;
            done.GrownFrom = (last->Last - last->First + 1) * table.SectorSize;
            done.GrownTo = (end - last->First) * table.SectorSize;
            done.Changed = true;
        }
    }
    if (edits.NewIds) {
        std::mt19937_64 random = Seeded();
        // Zero would look like a disk without a signature, so it is drawn again. The signature
        // sits at byte 440, just before the entries.
        std::uint32_t signature = 0;
        while (signature == 0) signature = static_cast<std::uint32_t>(random());
        Put(mbr.data() + 440, signature, 4);
        done.Changed = true;
    }
    if (!done.Changed) return true;
    // The disk's sector may be larger than the 512 bytes held in the table. It is read first so
    // that the bytes behind them are written back unchanged.
    std::vector<std::uint8_t> sector(table.SectorSize, 0);
    if (SeekTo(disk, 0) != 0 || ReadDevice(disk, sector.data(), table.SectorSize) != table.SectorSize) {
        why = {TableFault::FirstSectorUnreadable, LastError()};
        return false;
    }
    std::copy(mbr.begin(), mbr.end(), sector.begin());
    return WriteAt(disk, 0, sector.data(), table.SectorSize, why);
}

// Declared early because RewriteDiskTable calls it before its definition further down.
bool RewriteTable(Handle disk, const DiskTable& table, std::int64_t diskBytes, const TableEdits& edits,
                  TableRewrite& done, TableFailure& why);

}  // namespace

// Changes the list and the raw bytes together so that they still agree. The GPT CRCs are left as
// they were; RewriteTable computes them anew before writing. `lastSector` must not lie before the
// partition's First. For an MBR the end becomes a count: First 2048 and lastSector 3047 store
// 1000.
DiskTable WithLastEndingAt(const DiskTable& table, std::int64_t lastSector) {
    DiskTable edited = table;
    if (edited.Partitions.empty()) return edited;
    const auto last = std::max_element(edited.Partitions.begin(), edited.Partitions.end(),
                                       [](const TablePartition& a, const TablePartition& b) { return a.Last < b.Last; });
    last->Last = lastSector;
    const std::size_t number = static_cast<std::size_t>(last->Number - 1);
    if (edited.Kind == TableKind::Gpt) {
        Put(edited.Entries.data() + number * Get32(edited.Header, kEntrySizeAt) + kEntryLastAt,
            static_cast<std::uint64_t>(lastSector), 8);
    } else if (edited.Kind == TableKind::Mbr) {
        Put(edited.Mbr.data() + kMbrEntries + number * kMbrEntrySize + 12,
            static_cast<std::uint64_t>(lastSector - last->First + 1), 4);
    }
    return edited;
}

// The table of 256 remainders is built once, on the first call, and then replaces eight single-bit
// steps per byte with one lookup. Empty input gives 0, and the ASCII digits "123456789" give
// 0xCBF43926.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t length) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Rounds up to whole sectors: 16,384 bytes take 32 sectors of 512, and one byte more takes 33.
std::int64_t DiskTable::EntrySectors() const {
    return (static_cast<std::int64_t>(Entries.size()) + SectorSize - 1) / SectorSize;
}

// Last is inclusive, hence the + 1. For a GPT with 32 entry sectors starting at sector 2 and a
// last partition ending at sector 10,000, this gives 10,001 + 33 = 10,034 sectors, or 5,137,408
// bytes at 512 each.
std::int64_t DiskTable::RequiredBytes() const {
    std::int64_t last = 0;
    for (const TablePartition& p : Partitions) last = std::max(last, p.Last + 1);
    if (Kind == TableKind::Gpt) {
        // The backup entries and header follow; the primary ones at the start must fit too.
        last = std::max(last, Get64(Header, kEntriesLbaAt) + EntrySectors());
        last += EntrySectors() + 1;
    }
    return last * SectorSize;
}

// Only a failed read of sector 0 returns false. A GPT copy that cannot be read counts as damaged,
// and if neither copy is good the result is true with Kind None and the MBR bytes filled in.
bool ReadDiskTable(const DiskBytesReader& read, std::uint32_t sectorSize, std::int64_t diskBytes, DiskTable& table,
                   TableFailure& why) {
    table = DiskTable{};
    table.SectorSize = sectorSize;
    table.Mbr.assign(kMbrSize, 0);
    if (diskBytes < 2 * static_cast<std::int64_t>(sectorSize)) return true;
    // Asks for 512 bytes whatever the sector size, so the callback must accept less than a whole
    // sector.
    if (!read(0, table.Mbr.data(), kMbrSize)) {
        why = {TableFault::FirstSectorUnreadable, LastError()};
        return false;
    }
    if (table.Mbr[510] != 0x55 || table.Mbr[511] != 0xAA) return true;
    bool protective = false;
    // One protective entry among the four is enough to treat the disk as GPT; ordinary entries
    // beside it are then not listed.
    for (std::size_t i = 0; i < 4; ++i) protective |= table.Mbr[kMbrEntries + i * kMbrEntrySize + 4] == kProtectiveType;
    if (!protective) {
        table.Kind = TableKind::Mbr;
        ReadMbrPartitions(table);
        return true;
    }
    if (ReadGpt(read, sectorSize, diskBytes, 1, table)) {
        table.Kind = TableKind::Gpt;
    } else if (ReadGpt(read, sectorSize, diskBytes, diskBytes / sectorSize - 1, table)) {
        table.Kind = TableKind::Gpt;
        table.FromBackup = true;
    }
    return true;
}

// The reader spans the whole disk from offset 0, so offsets pass through unchanged, and it widens
// short requests to whole sectors.
bool ReadDiskTable(Handle disk, std::uint32_t sectorSize, std::int64_t diskBytes, DiskTable& table, TableFailure& why) {
    PartitionReader reader(disk, 0, diskBytes, sectorSize);
    return ReadDiskTable([&](std::int64_t offset, void* data,
                             std::int64_t count) { return reader.Read(offset, data, count); },
                         sectorSize, diskBytes, table, why);
}

bool RewriteDiskTable(Handle disk, const DiskTable& found, std::int64_t diskBytes, const TableEdits& edits,
                      TableRewrite& done, TableFailure& why) {
    done = TableRewrite{};
    if (edits.LastEndsAt > 0) {
        // The new end is made part of a copy of the table, and the remaining edits run on that
        // copy. With GrowLast also set, growth therefore starts from the new end.
        const DiskTable edited = WithLastEndingAt(found, edits.LastEndsAt);
        TableEdits rest = edits;
        rest.LastEndsAt = 0;
        // An MBR is written even when nothing else changes.
        done.Changed = edited.Kind == TableKind::Mbr;
        // Sectors count from 0, so on a disk of 2048 sectors the last permitted end is 2047. A GPT
        // is checked in RewriteTable, where its backup copy needs room too.
        if (edited.Kind == TableKind::Mbr && edits.LastEndsAt >= diskBytes / edited.SectorSize) {
            why = {TableFault::TooLarge, 0, 0, (edits.LastEndsAt + 1) * edited.SectorSize, diskBytes};
            return false;
        }
        return RewriteTable(disk, edited, diskBytes, rest, done, why);
    }
    return RewriteTable(disk, found, diskBytes, edits, done, why);
}

namespace {

// A table of Kind None returns true with nothing written. For a GPT, all sizes are checked and all
// bytes prepared before the first write.
bool RewriteTable(Handle disk, const DiskTable& table, std::int64_t diskBytes, const TableEdits& edits,
                  TableRewrite& done, TableFailure& why) {
    if (table.Kind == TableKind::Mbr) return RewriteMbr(disk, table, diskBytes, edits, done, why);
    if (table.Kind != TableKind::Gpt) return true;

    const std::int64_t ss = table.SectorSize;
    // The layout is counted back from the disk's end. With 2,097,152 sectors and 32 entry sectors,
    // the backup header goes to 2,097,151, its entries start at 2,097,119 and the last usable
    // sector is 2,097,118.
    const std::int64_t lastLba = diskBytes / ss - 1;
    const std::int64_t entrySectors = table.EntrySectors();
    const std::int64_t backupEntries = lastLba - entrySectors;
    const std::int64_t lastUsable = backupEntries - 1;
    if (diskBytes < table.RequiredBytes() || lastUsable < Get64(table.Header, kFirstUsableAt)) {
        why = {TableFault::TooLarge, 0, 0, table.RequiredBytes(), diskBytes};
        return false;
    }
    std::vector<std::uint8_t> primary = table.Header;
    std::vector<std::uint8_t> entries = table.Entries;
    const std::size_t entrySize = Get32(primary, kEntrySizeAt);
    // The primary copy sits where the disk starts: sector 1, entries after it. A
    // table read from its backup copy names the backup's places.
    const std::int64_t primaryEntries = table.FromBackup ? 2 : Get64(primary, kEntriesLbaAt);

    if (edits.GrowLast && !table.Partitions.empty()) {
        const auto last = std::max_element(table.Partitions.begin(), table.Partitions.end(),
                                           [](const TablePartition& a, const TablePartition& b) { return a.Last < b.Last; });
        if (lastUsable > last->Last) {
            Put(entries.data() + static_cast<std::size_t>(last->Number - 1) * entrySize + kEntryLastAt,
                static_cast<std::uint64_t>(lastUsable), 8);
            done.GrownNumber = last->Number;
            done.GrownStart = last->First * ss;
            done.GrownFrom = (last->Last - last->First + 1) * ss;
            done.GrownTo = (lastUsable - last->First + 1) * ss;
        }
    }
    // New GUIDs must be in place before the CRCs are computed below. Only used slots get one, and
    // their type GUIDs stay.
    if (edits.NewIds) {
        std::mt19937_64 random = Seeded();
        RandomGuid(random, primary.data() + kDiskGuidAt);
        for (const TablePartition& p : table.Partitions)
            RandomGuid(random, entries.data() + static_cast<std::size_t>(p.Number - 1) * entrySize + kEntryUniqueAt);
    }

    Put(primary.data() + kMyLbaAt, 1, 8);
    Put(primary.data() + kAlternateAt, static_cast<std::uint64_t>(lastLba), 8);
    Put(primary.data() + kLastUsableAt, static_cast<std::uint64_t>(lastUsable), 8);
    Put(primary.data() + kEntriesLbaAt, static_cast<std::uint64_t>(primaryEntries), 8);
    // The order matters: the entries are final by now, their CRC goes into the header, and the
    // header's own CRC comes last because it covers all the other fields.
    Put(primary.data() + kEntriesCrcAt, Crc32(entries.data(), entries.size()), 4);
    // The backup shares everything with the primary except its own sector, the alternate's sector
    // and the place of its entries. It therefore needs a header CRC of its own.
    std::vector<std::uint8_t> backup = primary;
    Put(backup.data() + kMyLbaAt, static_cast<std::uint64_t>(lastLba), 8);
    Put(backup.data() + kAlternateAt, 1, 8);
    Put(backup.data() + kEntriesLbaAt, static_cast<std::uint64_t>(backupEntries), 8);
    Put(primary.data() + kHeaderCrcAt, HeaderCrc(primary), 4);
    Put(backup.data() + kHeaderCrcAt, HeaderCrc(backup), 4);

    // Zeros pad the array to whole sectors for the device. The CRC above covers only the entries,
    // not this padding.
    std::vector<std::uint8_t> entryArea(static_cast<std::size_t>(entrySectors * ss), 0);
    std::copy(entries.begin(), entries.end(), entryArea.begin());
    std::vector<std::uint8_t> sector(static_cast<std::size_t>(ss), 0);
    std::copy(backup.begin(), backup.end(), sector.begin());
    // A failure here leaves the old primary header and entries unwritten, and by the time they are
    // replaced the new backup is complete. Within each copy the entries go first, so a new header
    // points at an array already in place.
    if (!WriteAt(disk, backupEntries * ss, entryArea.data(), entrySectors * ss, why) ||
        !WriteAt(disk, lastLba * ss, sector.data(), ss, why))
        return false;
    std::fill(sector.begin(), sector.end(), 0);
    std::copy(primary.begin(), primary.end(), sector.begin());
    if (!WriteAt(disk, primaryEntries * ss, entryArea.data(), entrySectors * ss, why) ||
        !WriteAt(disk, ss, sector.data(), ss, why))
        return false;

    // The protective MBR covers the disk, up to what its 32-bit count holds.
    std::vector<std::uint8_t> first(static_cast<std::size_t>(ss), 0);
    // Sector 0 is patched from what the disk holds now, not from table.Mbr, so its boot code and
    // other entries stay.
    if (SeekTo(disk, 0) != 0 || ReadDevice(disk, first.data(), ss) != ss) {
        why = {TableFault::FirstSectorUnreadable, LastError()};
        return false;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint8_t* e = first.data() + kMbrEntries + i * kMbrEntrySize;
        // Only a protective entry starting at sector 1 is resized. Its count leaves out sector 0
        // and so equals lastLba: 2047 on a disk of 2048 sectors.
        if (e[4] != kProtectiveType || Get(e + 8, 4) != 1) continue;
        Put(e + 12, static_cast<std::uint64_t>(std::min<std::int64_t>(lastLba, 0xFFFFFFFFLL)), 4);
    }
    // A GPT counts as changed even without edits, since both copies have been written.
    done.Changed = true;
    return WriteAt(disk, 0, first.data(), ss, why);
}

}  // namespace

}  // namespace platix
