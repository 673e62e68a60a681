// Rescuing a failing source the way a rescue tool does, so that a dying disk gives
// its good areas first and is not read to dust:
//   1. the copy pass reads at full speed; at a read error the failing block is read
//      again in pieces, a failing piece is marked non-trimmed, and the pass skips
//      ahead (marking what it skips non-tried), the skip doubling while errors go on;
//   2. the non-tried areas are read in pieces;
//   3. trimming reads the non-trimmed areas sector by sector from both edges inward
//      until a sector fails, leaving the inside non-scraped;
//   4. scraping reads what is non-scraped sector by sector.
// Passes 2 to 4 write what they recover at its offset, so they need a target that
// takes positioned writes (a raw file or disk, or nothing at all for a read test).
// The limits (failed reads, time) end the rescue early: what is left stays marked
// as it is and the job ends done with unreadable sectors.
#pragma once

#include <cstdint>
#include <vector>

#include "copy/block_sink.h"
#include "copy/block_source.h"
#include "copy/copy_events.h"
#include "copy/copy_front_end.h"
#include "copy/rescue_areas.h"
#include "copy/rescue_limits.h"
#include "copy/stop_request.h"
#include "device/device_io.h"

namespace platix {

inline constexpr std::int64_t kRescuePiece = 65536;       // the reads of passes 1 and 2 after an error
inline constexpr std::int64_t kInitialSkip = 65536;       // the first skip after an error

// One job's rescue: its areas, its skip, what it spent of its limits.
class RescueRun {
public:
    // `deferred`: passes 2 to 4 run after the copy pass (a target with positioned
    // writes); otherwise a failing block is gone over at once, within the limits.
    RescueRun(std::int64_t sourceBytes, std::int64_t sectorSize, RescueLimits limits, bool deferred);

    bool Deferred() const { return deferred_; }
    // The areas of an earlier job's map: the copy pass is left out, and passes 2 to
    // 4 read only what is not finished (a bad sector is scraped again).
    void Resume(const RescueAreas& areas);
    bool Resumed() const { return resumed_; }
    RescueAreas& Areas() { return areas_; }
    // Something is left for the passes after the copy pass: it marked an area, or
    // the run goes on from a map.
    bool HasWork() const {
        return resumed_ || areas_.Areas().size() > 1 ||
               (areas_.Areas().size() == 1 && areas_.Areas()[0].Status != AreaStatus::Untouched);
    }

    // The clock of the time limit starts.
    void Start(CopyFrontEnd& front);
    // A failed read has used up one of the limit's reads; true once a limit is
    // reached (reported once, through `events`).
    bool CountError(CopyObserver& events);
    bool LimitReached(CopyObserver& events);

    // Copy pass: true while `position` lies in the area skipped after an error.
    bool Skipping(std::int64_t position) const { return position < skipUntil_; }
    // Copy pass: a block read whole; the skip starts small again.
    void ReadWell() { skip_ = kInitialSkip; }
    // Copy pass: the block at `position` that failed or lies in the skip, read in
    // pieces through `handle`. False: the source is gone (reported) or Stop came.
    bool ReadPieces(CopyObserver& events, ReadBreaks& breaks, Handle handle, std::int64_t position, std::uint8_t* data,
                    std::int64_t length);

    enum class Result { Finished, Stopped, Failed };
    // Passes 2 to 4 after a copy pass that reached `copied` (everything before it
    // not marked otherwise is finished), reading through `handle` into `buffer`
    // (kRescuePiece bytes, page-aligned) and writing into `sink`. Ends with the
    // read-error line and SectorsZeroed of each run of bad sectors. Failed: the
    // source is gone or the target failed (reported).
    Result RunPasses(CopyObserver& events, CopyFrontEnd& front, StopRequest& stop, BlockSink& sink, Handle handle,
                     std::uint8_t* buffer);

private:
    struct ReadResult {
        bool ok = true;
        std::uint32_t code = kErrorSuccess;
    };
    ReadResult ReadAt(Handle handle, std::int64_t position, std::uint8_t* data, std::int64_t count);
    void Mark(CopyObserver& events, std::int64_t position, std::int64_t bytes, AreaStatus status,
              std::uint32_t code = 0);
    // One pass over every area of `status`; see the .cpp for each.
    Result Retry(CopyObserver& events, CopyFrontEnd& front, StopRequest& stop, BlockSink& sink, Handle handle,
                 std::uint8_t* buffer);
    Result Trim(CopyObserver& events, CopyFrontEnd& front, StopRequest& stop, BlockSink& sink, Handle handle,
                std::uint8_t* buffer);
    Result Scrape(CopyObserver& events, CopyFrontEnd& front, StopRequest& stop, BlockSink& sink, Handle handle,
                  std::uint8_t* buffer);
    // One sector (or piece) at `position`: read, written when it reads, marked.
    // Sets `failed` when the read failed (the area is marked bad or non-trimmed).
    Result Attempt(CopyObserver& events, BlockSink& sink, Handle handle, std::uint8_t* buffer, std::int64_t position,
                   std::int64_t count, AreaStatus onFailure, bool& failed);
    bool Break(CopyFrontEnd& front, StopRequest& stop, std::int64_t position);
    void ReportBadRuns(CopyObserver& events);
    void ReportGivenUp(CopyObserver& events);

    const std::int64_t sourceBytes_;
    const std::int64_t sectorSize_;  // as the source reports it, for the LBA shown
    const std::int64_t step_;        // the smallest read: a sector
    const RescueLimits limits_;
    const bool deferred_;
    const std::int64_t maxSkip_;
    RescueAreas areas_;
    bool resumed_ = false;
    std::int64_t skip_ = kInitialSkip;
    std::int64_t skipUntil_ = 0;
    std::int64_t errors_ = 0;
    bool limitReached_ = false;
    CopyFrontEnd* clock_ = nullptr;
    std::int64_t startMs_ = 0;
    int pass_ = 1;
    std::vector<RescueArea> runs_;  // of the block under way in the copy pass
};

// Passes every event on to `inner` and keeps the areas the job marks in `run`.
class RescueRecorder final : public CopyObserver {
public:
    RescueRecorder(CopyObserver& inner, RescueRun& run) : inner_(inner), run_(run) {}
    void Notify(const CopyEvent& event) override;

private:
    CopyObserver& inner_;
    RescueRun& run_;
};

}  // namespace platix
