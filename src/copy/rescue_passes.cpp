/*
 * Recovers what it can from a failing source in several passes, the easiest data first. During the
 * copy pass ReadPieces reads a failed block in pieces, skips ahead after each failure and marks
 * what it left out. RunPasses later goes back over those areas with Retry, Trim and Scrape, each
 * turning failures into work for the next or into bad sectors. The passes find work in areas_, but
 * change it only through AreaMarked events, which RescueRecorder applies; their observer must
 * therefore lead through it. The error count and the limit flag span all passes.
 */
#include "copy/rescue_passes.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "copy/block_salvage.h"

namespace platix {
namespace {

// The skip grows up to a hundredth of the source (at least one piece), in whole pieces.
std::int64_t MaxSkip(std::int64_t sourceBytes) {
    // Dividing and multiplying by the piece rounds down: a source of 1000 pieces gives ten, one
    // under 100 pieces gives 0 and falls back to kInitialSkip.
    const std::int64_t hundredth = sourceBytes / 100 / kRescuePiece * kRescuePiece;
    return std::max(kInitialSkip, hundredth);
}

}  // namespace

// Without a known sector size step_ is 512, so divisions by it stay valid, while sectorSize_ stays
// 0 and errors are reported with sector 0.
RescueRun::RescueRun(std::int64_t sourceBytes, std::int64_t sectorSize, RescueLimits limits, bool deferred)
    : sourceBytes_(sourceBytes), sectorSize_(sectorSize), step_(sectorSize > 0 ? sectorSize : 512), limits_(limits),
      deferred_(deferred), maxSkip_(MaxSkip(sourceBytes)) {
    areas_.Reset(sourceBytes, AreaStatus::Untouched);
}

// Untouched areas become not tried, since no pass looks for Untouched. The loop walks a copy
// because Mark changes the list.
void RescueRun::Resume(const RescueAreas& areas) {
    areas_ = areas;
    // A bad sector is read once more, sector by sector; a later job may find it readable.
    for (const RescueArea& a : std::vector<RescueArea>(areas_.Areas()))
        if (a.Status == AreaStatus::BadSector || a.Status == AreaStatus::Untouched)
            areas_.Mark(a.Position, a.Bytes,
                        a.Status == AreaStatus::BadSector ? AreaStatus::NonScraped : AreaStatus::NonTried);
    resumed_ = true;
}

void RescueRun::Start(CopyFrontEnd& front) {
    // The clock is read only for a time limit.
    if (limits_.MaxTimeMs <= 0) return;
    // LimitReached tests the time only when clock_ is set, so a time limit has no effect until
    // Start has run. The front end must outlive the run's use of it.
    clock_ = &front;
    startMs_ = front.NowMs();
}

bool RescueRun::LimitReached(CopyObserver& events) {
    // Once reached, a limit stays reached and its event is not sent again. Errors are tested
    // before time, so if both run out together only the errors are reported.
    if (limitReached_) return true;
    if (limits_.MaxReadErrors > 0 && errors_ >= limits_.MaxReadErrors) {
        limitReached_ = true;
        events.Notify(copy_event::RescueLimitReached{RescueLimit::ReadErrors, limits_.MaxReadErrors});
    } else if (limits_.MaxTimeMs > 0 && clock_ && clock_->NowMs() - startMs_ >= limits_.MaxTimeMs) {
        limitReached_ = true;
        events.Notify(copy_event::RescueLimitReached{RescueLimit::Time, limits_.MaxTimeMs});
    }
    return limitReached_;
}

bool RescueRun::CountError(CopyObserver& events) {
    // Counted before the test: with a limit of 3, the third failed read reaches it.
    ++errors_;
    return LimitReached(events);
}

RescueRun::ReadResult RescueRun::ReadAt(Handle handle, std::int64_t position, std::uint8_t* data, std::int64_t count) {
    if (SeekTo(handle, position) != position) return {false, LastError()};
    // A short read is a failure as well, even if the system set no error code; the buffer may then
    // be partly filled.
    if (ReadDevice(handle, data, count) != count) return {false, LastError()};
    return {};
}

void RescueRun::Mark(CopyObserver& events, std::int64_t position, std::int64_t bytes, AreaStatus status,
                     std::uint32_t code) {
    // Only sends the event; areas_ changes when RescueRecorder receives it.
    events.Notify(copy_event::AreaMarked{position, bytes, status, code});
}

bool RescueRun::ReadPieces(CopyObserver& events, ReadBreaks& breaks, Handle handle, std::int64_t position,
                           std::uint8_t* data, std::int64_t length) {
    // Collects the pieces that were not read, joined by status, and marks them only once the whole
    // block is done. A return of false on the way leaves this block unmarked. Pieces read well are
    // not marked at all.
    runs_.clear();
    auto keep = [&](std::int64_t at, std::int64_t bytes, AreaStatus status) {
        if (!runs_.empty() && runs_.back().Status == status && runs_.back().End() == at)
            runs_.back().Bytes += bytes;
        else
            runs_.push_back(RescueArea{at, bytes, status, 0});
    };
    for (std::int64_t offset = 0; offset < length;) {
        const std::int64_t at = position + offset;
        std::int64_t count = std::min(kRescuePiece, length - offset);
        // Cut at the end of the skip, so that reading resumes exactly there and not at the next
        // piece boundary.
        if (Skipping(at)) count = std::min(count, skipUntil_ - at);
        std::uint8_t* piece = data + offset;
        offset += count;
        if (Skipping(at) || LimitReached(events)) {
            // The block goes back to the caller as a whole, so pieces not read must not carry old
            // buffer contents.
            std::memset(piece, 0, static_cast<std::size_t>(count));
            keep(at, count, AreaStatus::NonTried);
            continue;
        }
        if (breaks.TakeBreak()) return false;
        const ReadResult read = ReadAt(handle, at, piece, count);
        if (read.ok) {
            skip_ = kInitialSkip;
            continue;
        }
        if (IsSourceGoneCode(read.code)) {
            events.Notify(copy_event::ReadFailed{at, sectorSize_ > 0 ? at / sectorSize_ : 0, read.code});
            events.Notify(copy_event::SourceGone{});
            return false;
        }
        std::memset(piece, 0, static_cast<std::size_t>(count));
        keep(at, count, AreaStatus::NonTrimmed);
        CountError(events);
        // The skip starts after the failed piece and may reach beyond this block; ReadBlock then
        // sends the next blocks straight here. Failures in a row skip kInitialSkip, then twice and
        // four times that, up to maxSkip_, and a good read sets it back.
        skipUntil_ = at + count + skip_;
        skip_ = std::min(skip_ * 2, maxSkip_);
    }
    for (const RescueArea& run : runs_) Mark(events, run.Position, run.Bytes, run.Status);
    return true;
}

bool RescueRun::Break(CopyFrontEnd& front, StopRequest& stop, std::int64_t position) {
    // At least 1, so an empty source does not divide by zero.
    const std::int64_t total = std::max<std::int64_t>(sourceBytes_, 1);
    // Rounded to the nearest: 995 of 2000 is 49.75 and shows as 50. It follows the position, so it
    // starts low again with a later pass.
    const auto percent = static_cast<int>(static_cast<double>(position) / static_cast<double>(total) * 100.0 + 0.5);
    front.ShowProgress(CopyProgress{percent, position, sourceBytes_, position / step_});
    front.ProcessEvents();
    return stop.Raised();
}

// Tells two kinds of failure apart: Result::Failed ends the whole run (target write failed or
// source gone), while an unreadable range returns Finished with `failed` set, so the pass can go
// on.
RescueRun::Result RescueRun::Attempt(CopyObserver& events, BlockSink& sink, Handle handle, std::uint8_t* buffer,
                                     std::int64_t position, std::int64_t count, AreaStatus onFailure, bool& failed) {
    const ReadResult read = ReadAt(handle, position, buffer, count);
    failed = !read.ok;
    if (read.ok) {
        // Written before it is marked, so a failed write leaves the area's old status and it never
        // counts as copied.
        if (!sink.WriteBlock(events, position, buffer, count)) return Result::Failed;
        Mark(events, position, count, AreaStatus::Finished);
        return Result::Finished;
    }
    // Nothing is marked here: the range was not proved bad, and its status stays as it was.
    if (IsSourceGoneCode(read.code)) {
        events.Notify(copy_event::ReadFailed{position, sectorSize_ > 0 ? position / sectorSize_ : 0, read.code});
        events.Notify(copy_event::SourceGone{});
        return Result::Failed;
    }
    Mark(events, position, count, onFailure, read.code);
    CountError(events);
    return Result::Finished;
}

// Pass 2: the areas the copy pass skipped, in pieces, without skipping again.
RescueRun::Result RescueRun::Retry(CopyObserver& events, CopyFrontEnd& front, StopRequest& stop, BlockSink& sink,
                                   Handle handle, std::uint8_t* buffer) {
    for (std::int64_t at = 0;;) {
        const RescueArea area = areas_.Next(AreaStatus::NonTried, at);
        if (area.Bytes == 0 || LimitReached(events)) return Result::Finished;
        if (Break(front, stop, area.Position)) return Result::Stopped;
        const std::int64_t count = std::min(kRescuePiece, area.Bytes);
        bool failed = false;
        if (Attempt(events, sink, handle, buffer, area.Position, count, AreaStatus::NonTrimmed, failed) ==
            Result::Failed)
            return Result::Failed;
        // Moves on after good and bad pieces alike, so each is tried once; a failed one is now
        // NonTrimmed and waits for Trim.
        at = area.Position + count;
    }
}

// Pass 3: each non-trimmed area from its first sector forward and from its last
// backward, each way until a sector fails (marked bad); the inside between the two
// failures is left for scraping.
RescueRun::Result RescueRun::Trim(CopyObserver& events, CopyFrontEnd& front, StopRequest& stop, BlockSink& sink,
                                  Handle handle, std::uint8_t* buffer) {
    for (std::int64_t at = 0;;) {
        const RescueArea area = areas_.Next(AreaStatus::NonTrimmed, at);
        if (area.Bytes == 0) return Result::Finished;
        std::int64_t from = area.Position;
        std::int64_t to = area.End();
        bool failed = false;
        while (from < to && !failed) {
            // Stopping here leaves the rest of the area NonTrimmed, so a resumed job trims it
            // further.
            if (LimitReached(events)) return Result::Finished;
            if (Break(front, stop, from)) return Result::Stopped;
            const std::int64_t count = std::min(step_, to - from);
            if (Attempt(events, sink, handle, buffer, from, count, AreaStatus::BadSector, failed) == Result::Failed)
                return Result::Failed;
            from += count;
        }
        // The forward loop may have ended on a failure, which would keep the backward loop from
        // starting.
        failed = false;
        // With sectors of 512 and an end at 1300, the first read covers [1024, 1300) and the next
        // [512, 1024). `start` never goes below `from`, so no sector tried forward is read again.
        while (from < to && !failed) {
            if (LimitReached(events)) return Result::Finished;
            if (Break(front, stop, to)) return Result::Stopped;
            // The last sector can be cut short by the end of a raw file.
            const std::int64_t start = std::max(from, (to - 1) / step_ * step_);
            if (Attempt(events, sink, handle, buffer, start, to - start, AreaStatus::BadSector, failed) ==
                Result::Failed)
                return Result::Failed;
            to = start;
        }
        // In [0, 4096) with the first and last 512-byte sectors bad, [512, 3584) is left for
        // scraping. If all was read, the two ends meet and nothing is marked.
        if (to > from) Mark(events, from, to - from, AreaStatus::NonScraped);
        at = area.End();
    }
}

// Pass 4: what trimming left, sector by sector.
RescueRun::Result RescueRun::Scrape(CopyObserver& events, CopyFrontEnd& front, StopRequest& stop, BlockSink& sink,
                                    Handle handle, std::uint8_t* buffer) {
    for (std::int64_t at = 0;;) {
        const RescueArea area = areas_.Next(AreaStatus::NonScraped, at);
        if (area.Bytes == 0 || LimitReached(events)) return Result::Finished;
        if (Break(front, stop, area.Position)) return Result::Stopped;
        // Reads up to the next sector boundary: at 700 with 512-byte sectors it takes 324 bytes to
        // 1024, and whole sectors from there.
        const std::int64_t count = std::min(step_ - area.Position % step_, area.Bytes);
        bool failed = false;
        if (Attempt(events, sink, handle, buffer, area.Position, count, AreaStatus::BadSector, failed) ==
            Result::Failed)
            return Result::Failed;
        at = area.Position + count;
    }
}

void RescueRun::ReportBadRuns(CopyObserver& events) {
    // Copied first: reporting marks the areas again.
    const std::vector<RescueArea> areas = areas_.Areas();
    for (const RescueArea& a : areas) {
        if (a.Status != AreaStatus::BadSector) continue;
        // A short read without a code has no text to show.
        if (a.Code != kErrorSuccess)
            events.Notify(copy_event::ReadFailed{a.Position, sectorSize_ > 0 ? a.Position / sectorSize_ : 0, a.Code});
        // Rounded up, so a run of 1300 bytes counts as three 512-byte sectors.
        events.Notify(copy_event::SectorsZeroed{a.Position, a.Bytes, (a.Bytes + step_ - 1) / step_});
    }
}

void RescueRun::ReportGivenUp(CopyObserver& events) {
    // Neighbouring areas of different statuses are one area given up; its status is
    // named when it has one.
    auto left = [](const RescueArea& a) {
        return a.Status == AreaStatus::NonTried || a.Status == AreaStatus::NonTrimmed ||
               a.Status == AreaStatus::NonScraped;
    };
    std::optional<copy_event::AreaGivenUp> run;
    for (const RescueArea& a : areas_.Areas()) {
        if (!left(a)) {
            if (run) events.Notify(*run);
            run.reset();
        } else if (run && run->Position + run->Bytes == a.Position) {
            run->Bytes += a.Bytes;
            // Untouched stands for a mix. It stays once set, because no area joined here is itself
            // Untouched.
            if (run->Status != a.Status) run->Status = AreaStatus::Untouched;
        } else {
            run = copy_event::AreaGivenUp{a.Position, a.Bytes, a.Status};
        }
    }
    // A run that reaches the end of the source has no area after it to close it.
    if (run) events.Notify(*run);
}

RescueRun::Result RescueRun::RunPasses(CopyObserver& events, CopyFrontEnd& front, StopRequest& stop, BlockSink& sink,
                                       Handle handle, std::uint8_t* buffer) {
    using Pass = Result (RescueRun::*)(CopyObserver&, CopyFrontEnd&, StopRequest&, BlockSink&, Handle, std::uint8_t*);
    struct Step {
        RescuePass kind;
        AreaStatus status;
        Pass run;
    };
    // The order matters: Retry leaves NonTrimmed areas and Trim leaves NonScraped ones, so each
    // step's work is measured only when its turn comes.
    const Step steps[] = {{RescuePass::Retry, AreaStatus::NonTried, &RescueRun::Retry},
                          {RescuePass::Trim, AreaStatus::NonTrimmed, &RescueRun::Trim},
                          {RescuePass::Scrape, AreaStatus::NonScraped, &RescueRun::Scrape}};
    Result result = Result::Finished;
    for (const Step& step : steps) {
        if (step.kind == RescuePass::Scrape && !limits_.Scrape) break;
        const std::int64_t work = areas_.Bytes(step.status);
        // A pass without work gets no number and no events.
        if (work == 0) continue;
        if (LimitReached(events)) break;
        ++pass_;
        events.Notify(copy_event::RescuePassStarted{pass_, step.kind, work});
        result = (this->*step.run)(events, front, stop, sink, handle, buffer);
        events.Notify(copy_event::RescuePassEnded{pass_, areas_.Bytes(AreaStatus::Finished),
                                                  areas_.Bytes(AreaStatus::BadSector)});
        if (result != Result::Finished) break;
    }
    // A pass cut short by a limit also returns Finished, so what it left is reported as given up.
    // After a stop only the bad runs are reported, after a failure neither.
    if (result == Result::Finished) ReportGivenUp(events);
    if (result != Result::Failed) ReportBadRuns(events);
    return result;
}

void RescueRecorder::Notify(const CopyEvent& event) {
    // Applied before the event goes on: the passes look up their next area in this list, and
    // `inner_` then sees it up to date.
    if (const auto* marked = std::get_if<copy_event::AreaMarked>(&event))
        run_.Areas().Mark(marked->Position, marked->Bytes, marked->Status, marked->Code);
    inner_.Notify(event);
}

}  // namespace platix
