// Going over a block whose read failed: in pieces, and a piece that fails again
// sector by sector, so that only the sectors that cannot be read are lost.
#pragma once

#include <cstdint>
#include <vector>

#include "copy/block_source.h"
#include "copy/copy_events.h"
#include "device/device_io.h"

namespace platix {

class RescueRun;

inline constexpr std::int64_t kSalvagePieceSize = 65536;

// The codes of a source that is no longer there (unplugged): no retry helps.
inline bool IsSourceGoneCode(std::uint32_t code) { return code == kErrorDevNotExist || code == kErrorFileNotFound; }

class BlockSalvage {
public:
    // `sectorSize`: the source's (0: none known, 512 is taken). The retries go
    // through `handle`; for a disk that is a second, unbuffered handle, so a read
    // reaches exactly the device's sectors it names and not the cache's pages and
    // read-ahead around them (the block buffers are page-aligned, the pieces and
    // sectors whole sectors).
    BlockSalvage(Handle handle, std::int64_t sectorSize);
    void UseHandle(Handle handle) { handle_ = handle; }
    // Failed reads count against the rescue's limits; once one is reached, the
    // rest of the block is not read again but marked not tried (as zeros).
    void UseRescue(RescueRun* rescue) { rescue_ = rescue; }

    // Reads the `length` bytes at `position` into `data` again. Sectors that still
    // fail are zeros; each run of them is reported (read-error line, then
    // SectorsZeroed) once the whole block has been gone over. The front end gets a
    // break before every piece and every sector. False: the source is gone
    // (reported), or Stop came during a break (nothing reported).
    bool Recover(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                 std::int64_t length);

private:
    enum class Step { Read, Seek };
    struct Attempt {
        bool ok = true;
        Step step = Step::Read;
        std::uint32_t code = kErrorSuccess;
    };
    struct Run {
        std::int64_t position;
        std::int64_t bytes;
        std::int64_t sectors;
        std::uint32_t code;  // of its first sector
    };

    Attempt ReadAt(std::int64_t position, std::uint8_t* data, std::int64_t count);
    // Sector by sector through one piece. False: gone or stopped, as for Recover.
    bool RecoverPiece(CopyObserver& events, ReadBreaks& breaks, std::int64_t position, std::uint8_t* data,
                      std::int64_t length);
    void Lost(std::int64_t position, std::int64_t bytes, std::uint32_t code);
    void ReportGone(CopyObserver& events, std::int64_t position, const Attempt& attempt) const;

    Handle handle_;
    std::int64_t sectorSize_;  // as the source reports it, for the LBA shown
    std::int64_t step_;        // the smallest read: a sector
    std::vector<Run> runs_;    // of the block under way; its room is kept for the job
    RescueRun* rescue_ = nullptr;
    // When a limit is reached: [position, position + bytes) becomes zeros, marked
    // not tried, and true.
    bool GivenUp(CopyObserver& events, std::int64_t position, std::uint8_t* data, std::int64_t bytes);
    void CountError(CopyObserver& events);
};

}  // namespace platix
