// The partition table at the start of a disk, read and rewritten on its bytes:
// the protective or ordinary MBR and the GUID partition table with its backup copy
// at the disk's end. A copy onto a disk of another size moves the backup copy to
// the new end; the same code extends the last partition and gives the table new
// identities.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "device/device_io.h"

namespace platix {

enum class TableKind { None, Mbr, Gpt };

// Why reading or rewriting a table failed, as facts; table_texts words them.
enum class TableFault {
    None,                   // nothing failed (or the caller's own step did, with its own code)
    FirstSectorUnreadable,  // Code
    Unwritable,             // the write at Offset failed, Code
    TooLarge,               // the table needs Needed bytes of a disk of Available
};
struct TableFailure {
    TableFault Fault = TableFault::None;
    std::uint32_t Code = 0;
    std::int64_t Offset = 0;
    std::int64_t Needed = 0, Available = 0;
};

struct TablePartition {
    int Number = 0;                       // as the table numbers it, from 1
    std::int64_t First = 0, Last = 0;     // sectors, both included
};

struct DiskTable {
    TableKind Kind = TableKind::None;
    std::uint32_t SectorSize = 512;
    std::vector<std::uint8_t> Mbr;        // sector 0 (first 512 bytes)
    // A GPT: the header (its HeaderSize bytes) and the entry array, as found.
    std::vector<std::uint8_t> Header;
    std::vector<std::uint8_t> Entries;
    bool FromBackup = false;              // the primary copy was damaged; read from the backup
    std::vector<TablePartition> Partitions;  // the used entries (an MBR: its primary entries)

    // The bytes a disk needs for every partition (and a GPT's backup copy behind them).
    std::int64_t RequiredBytes() const;
    // The sectors a GPT's entry array takes.
    std::int64_t EntrySectors() const;
};

// Reads the table of a disk of `diskBytes` (the backup GPT is looked for at its
// last sector when the primary one is damaged). False with `why` on a read failure
// only; a disk without a table this code knows gives Kind None.
bool ReadDiskTable(const DiskBytesReader& read, std::uint32_t sectorSize, std::int64_t diskBytes, DiskTable& table,
                   TableFailure& why);
// The same through a handle's positioned reads.
bool ReadDiskTable(Handle disk, std::uint32_t sectorSize, std::int64_t diskBytes, DiskTable& table, TableFailure& why);

// What a rewrite changes beyond placing the table for the disk's size.
struct TableEdits {
    bool GrowLast = false;  // the partition that ends last ends at the disk's last usable sector
    bool NewIds = false;    // new disk and partition GUIDs, or a new MBR disk signature
    // The partition that ends last ends at this sector instead (it was shrunk to fit
    // the disk); 0: as it is.
    std::int64_t LastEndsAt = 0;
};
// What a rewrite did, for the log.
struct TableRewrite {
    bool Changed = false;
    int GrownNumber = 0;                  // the partition extended, 0 none
    std::int64_t GrownFrom = 0, GrownTo = 0;  // its length before and after, bytes
    std::int64_t GrownStart = 0;          // its start, bytes
};

// The table with the partition that ends last ending at `lastSector`.
DiskTable WithLastEndingAt(const DiskTable& table, std::int64_t lastSector);

// Rewrites `table` for a disk of `diskBytes` through `disk`: a GPT gets its backup
// entries and header at the disk's end, the primary header's alternate and last
// usable sectors and both CRCs updated, and the protective MBR's size; an MBR gets
// only the edits (LastEndsAt moves the entry's end, or an MBR entry's sector
// count, before anything is placed). Writes the backup copy first, then the primary one, then sector 0.
// False with `why` when a partition would end outside the disk or a write fails.
bool RewriteDiskTable(Handle disk, const DiskTable& table, std::int64_t diskBytes, const TableEdits& edits,
                      TableRewrite& done, TableFailure& why);

// CRC-32 as GPT headers and entry arrays carry it.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t length);

}  // namespace platix
