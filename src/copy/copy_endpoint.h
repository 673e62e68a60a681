// The two ends of a copy: where the blocks come from and where they go. Each end
// knows how the user sees it, how it is opened, how long it is and which disk it
// overlaps (the disk whose volumes a job takes away from the system). The
// application turns a user's choice into an endpoint; the engine takes the pair
// and never looks at the drive tables.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_ranges.h"
#include "copy/copy_events.h"
#include "device/device_io.h"
#include "device/identify_data.h"
#include "fs/disk_usage.h"
#include "table/disk_table.h"

namespace platix {

enum class EndpointKind {
    Disk,       // a disk, read or written at its offsets
    RawFile,    // a raw image file: the device's bytes from offset 0
    ImageFile,  // a compressed image file: a header, then one record per block
    // A pipe, read or written in order: standard input or output. A source's
    // handle comes open from whoever makes the endpoint, with the bytes it read
    // to see what the stream holds; a target opens standard output.
    Stream,
    Discard,    // a read test's target: blocks are read (and compressed) but not kept
};

// What a disk's file systems use, as a probe found it just before a job (the
// volumes locked, so the map holds still).
struct SourceUsage {
    ByteRanges Used;                          // every byte a job copies; the rest is free space
    std::vector<PartitionUsage> Partitions;   // what each partition uses, for the log
};

// Makes the map of a disk's used space: true with `usage` filled, false with
// `why` told (the job then copies every sector). The application supplies it.
using UsageProbe = std::function<bool(Handle disk, std::int64_t length, std::uint32_t sectorSize,
                                      SourceUsage& usage, UsageUnknownWhy& why)>;

struct SourceEndpoint {
    EndpointKind Kind = EndpointKind::Disk;
    std::string Name;                // how the user sees it
    std::string Path;                // the device path or the file's path
    std::uint32_t DiskNumber = 0;    // a disk's number
    TIdentifyDeviceData Identity;    // the sectors, and what an image's header describes
    std::int64_t Bytes = 0;          // what a job reads; an image: the size its header announces
    Handle Device = kInvalidHandle;  // open from Open to Close
    // A stream: it carries a compressed image (its header in StreamHead), or raw
    // data of Bytes bytes (its first bytes in StreamHead).
    bool Records = false;
    std::vector<std::uint8_t> StreamHead;
    // What partition table the source holds, read (before it was opened: an image
    // file is then held alone) when the target is a disk of another size; what the
    // overwrite question says of such a target and whether its table is fitted.
    TableKind Table = TableKind::None;
    // A disk's used space for the next job: only these bytes are read. Empty: every
    // sector is copied.
    std::optional<SourceUsage> Usage;

    // A disk shared with readers, a file exclusively; a stream is open already.
    // Returns the system's error code right after the open (0: opened).
    std::uint32_t Open();
    void Close();
    std::int64_t SectorSize() const { return Identity.SectorSize; }
    bool IsStream() const { return Kind == EndpointKind::Stream; }
    // The disk whose volumes a job locks; none for a file or a stream.
    std::optional<std::uint32_t> OverlappedDisk() const;
};

struct TargetEndpoint {
    EndpointKind Kind = EndpointKind::Disk;
    // Blocks go in as compressed block records: an image file, or a read test
    // named "null.imgc" that builds them and keeps the header only.
    bool Records = false;
    std::string Name;
    std::string Path;
    std::uint32_t DiskNumber = 0;
    std::int64_t Bytes = 0;  // a disk's size; 0 for a file, which takes what comes
    std::uint32_t SectorSize = 512;  // a disk's logical sector size
    Handle Device = kInvalidHandle;
    // A raw or image file is written under a temporary name next to it
    // (TemporaryTargetName) and gets its own name only when a job ends done, so the
    // name keeps what it held until then. Empty while no temporary file exists.
    std::string TemporaryPath;
    // The file is new and empty and no job has written to it: zero blocks can stay
    // holes. Cleared when a job has written to it.
    bool Fresh = false;
    // A raw file written into itself, not under a temporary name: a job that goes on
    // from an earlier job's map adds to what that job wrote.
    bool InPlace = false;
    // A read test's file this run created and no job writes to: Close removes it,
    // so a read test leaves nothing behind.
    std::string UnwrittenFile;

    // A disk for reading and writing, exclusively; a raw or image file under its
    // temporary name; a read test's file under its own name; a stream is open
    // already. Returns the system's error code right after the open (183: a read
    // test's file existed already).
    std::uint32_t Open();
    // Before a job: a raw or image file whose last job gave its temporary file
    // away (it got its own name, or was removed) starts a new one. Returns the
    // error code of that open; 0 when nothing was needed.
    std::uint32_t PrepareJob();
    // After a job, its handle closed: a temporary file gets the target's own name
    // when the job ended `done` and is removed otherwise. False when the rename
    // failed (reported; the file is removed): the job did not end done.
    bool Settle(CopyObserver& events, bool done);
    // Closes the handle, removes a temporary file no job finished and a read
    // test's file that was not there before.
    void Close();

    bool IsFile() const {
        return Kind == EndpointKind::RawFile || Kind == EndpointKind::ImageFile || Kind == EndpointKind::Discard;
    }
    bool KeepsBlocks() const { return Kind != EndpointKind::Discard; }
    bool WrittenUnderTemporaryName() const {
        return (Kind == EndpointKind::RawFile && !InPlace) || Kind == EndpointKind::ImageFile;
    }
    std::optional<std::uint32_t> OverlappedDisk() const;
};

// The temporary name a file target is written under: next to it, in the same folder.
std::string TemporaryTargetName(const std::string& path);

}  // namespace platix
