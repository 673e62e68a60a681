#include "copy/copy_loop.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

#include "copy/block_pipeline.h"
#include "copy/block_size_growth.h"
#include "image/copy_buffers.h"
#include "image/image_digest.h"
#include "copy/verify_pass.h"

namespace platix {
namespace {

// Round to the nearest whole number, halves to the even neighbour.
std::int64_t RoundEven(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }

// The sector a byte offset falls on, rounded; 0 for a source without a sector size.
std::int64_t RoundedSector(std::int64_t bytes, std::int64_t sectorSize) {
    if (sectorSize <= 0) return 0;
    return RoundEven(static_cast<double>(bytes) / static_cast<double>(sectorSize));
}

// State of one pass of a job over its source.
struct Job {
    Job(CopyObserver& events, CopyFrontEnd& front, CopySession& session, StopRequest& stop, const CopyExtent& extent)
        : events(events), front(front), session(session), stop(stop), totalBytes(extent.TotalBytes),
          sectorSize(extent.SectorSize), countedTotal(extent.Counted()), skipFree(extent.VerifySkipsFree),
          targetEnd(extent.TargetEnd), growth(front) {}

    CopyObserver& events;
    CopyFrontEnd& front;
    CopySession& session;
    StopRequest& stop;
    const std::int64_t totalBytes;
    const std::int64_t sectorSize;
    const std::int64_t countedTotal;  // the bytes really read
    const bool skipFree;              // a verify leaves free blocks out
    const std::int64_t targetEnd;     // nothing from here on reaches the target
    BlockSizeGrowth growth;
    std::int64_t position = 0;
    std::int64_t counted = 0;  // of countedTotal, done
    std::int64_t startMs = 0;
    bool abort = false;
    // The written data per chunk, kept for a verify pass.
    ChunkDigests* written = nullptr;
};

// `counted`: what the block adds to the bytes really read.
void ShowProgress(Job& job, std::int64_t blockSize, std::int64_t counted) {
    const std::int64_t end = job.position + blockSize;
    const auto percent = static_cast<int>(RoundEven(static_cast<double>(job.counted + counted) /
                                                    static_cast<double>(job.countedTotal) * 100.0));
    job.front.ShowProgress(CopyProgress{percent, end, job.totalBytes, RoundedSector(end, job.sectorSize)});
}

void ShowSpeed(Job& job) {
    const std::int64_t elapsedMs = std::max<std::int64_t>(job.front.NowMs() - job.startMs, 0);
    if (elapsedMs <= 0) return;
    job.session.LastSpeed = CopySpeed{job.counted, elapsedMs};
    job.front.ShowSpeed(job.session.LastSpeed);
}

// A source's breaks in a slow read are passes of the front end's event processing;
// a Stop seen there gives the block being read up.
struct PumpBreaks final : ReadBreaks {
    explicit PumpBreaks(Job& job) : job(job) {}
    bool TakeBreak() override {
        job.front.ProcessEvents();
        stopped = job.stop.Raised();
        return stopped;
    }
    Job& job;
    bool stopped = false;
};

// The job's thread reads blocks ahead while workers run the codec, and writes them
// in order when their turn comes. At its turn a block gets what the serial order
// gives it: the block-size line, progress, one pass of the message pump, the
// source's lines, the write, position and speed. A block whose turn never comes
// (the job ended before it) is dropped, with its lines.
void RunBlocks(Job& job, BlockSource& source, BlockSink& sink, Pipeline& pipeline) {
    std::vector<InFlight>& blocks = pipeline.blocks;
    const std::size_t slots = blocks.size();
    std::size_t head = 0;
    std::size_t inFlight = 0;
    std::int64_t readPosition = 0;
    bool reading = true;
    PumpBreaks breaks(job);
    for (;;) {
        while (reading && inFlight < slots && !job.abort && !job.stop.Raised()) {
            if (readPosition >= job.totalBytes) {
                reading = false;
                break;
            }
            const std::size_t index = (head + inFlight) % slots;
            InFlight& block = blocks[index];
            block.events.Clear();
            block.grownTo = job.growth.BeforeBlock();
            std::int64_t& grown = job.growth.Size;
            // A source that cuts blocks at its ranges leaves the block size as it grew.
            std::int64_t cut = grown;
            std::int64_t& blockSize = source.CutsAtRanges() ? cut : grown;
            if (readPosition + blockSize > job.totalBytes) blockSize = job.totalBytes - readPosition;
            block.position = readPosition;
            block.shownSize = blockSize;
            block.length = blockSize;
            block.slot.Damaged = false;
            breaks.stopped = false;
            block.read = source.ReadStored(block.events, breaks, readPosition, block.slot, block.length);
            block.stopped = breaks.stopped;
            blockSize = block.length;
            if (source.CutsAtRanges()) block.shownSize = block.length;
            ++inFlight;
            if (!block.read) {
                reading = false;
                break;
            }
            readPosition += block.length;
            pipeline.Submit(index);
        }
        if (inFlight == 0) break;

        const std::size_t index = head;
        InFlight& block = blocks[index];
        head = (head + 1) % slots;
        --inFlight;
        if (block.grownTo != 0) job.events.Notify(copy_event::BlockSizeChanged{block.grownTo});
        const std::int64_t counted = block.read && block.slot.Free ? 0 : block.shownSize;
        ShowProgress(job, block.shownSize, counted);
        job.front.ProcessEvents();
        if (block.read) pipeline.Wait(index);
        block.events.Replay(job.events);
        if (!block.read) {
            // A Stop gives the block up: the job ends cancelled before it.
            if (!block.stopped) job.abort = true;
            break;
        }
        if (!source.Unpacked(job.events, block.slot, block.length) ||
            !sink.WritePacked(job.events, block.position, block.slot, block.length)) {
            job.abort = true;
            break;
        }
        if (job.written) {
            const std::int64_t kept = std::clamp<std::int64_t>(job.targetEnd - job.position, 0, block.length);
            if (!block.slot.Free)
                job.written->Add(block.slot.Data, kept);
            else if (job.skipFree)
                job.written->Skip(kept);
            else
                job.written->AddZeros(kept);
            job.written->Skip(block.length - kept);
        }
        job.position += block.length;
        if (!block.slot.Free) job.counted += block.length;
        job.front.ShowPosition(job.counted, job.countedTotal);
        ShowSpeed(job);
        if (job.stop.Raised()) break;
    }
    if (!job.abort && job.position == job.totalBytes && !source.End(job.events)) job.abort = true;
}

// One pass from `source` into `sink` with work buffers of its own; a failure or
// an exception sets job.abort.
void RunPass(Job& job, BlockSource& source, BlockSink& sink, std::exception_ptr& failure) {
    std::optional<CopyBuffers> buffers;
    try {
        buffers.emplace();
        job.front.ProcessEvents();
        if (!sink.Begin(job.events, *buffers)) job.abort = true;
        if (!source.Begin(job.events, *buffers)) job.abort = true;
        Pipeline pipeline(job.events, job.session.CodecThreads, source, sink, *buffers);
        job.startMs = job.front.NowMs();
        RunBlocks(job, source, sink, pipeline);
    } catch (...) {
        failure = std::current_exception();
        job.abort = true;
    }
}  // the buffers are released here, on every way out

bool ReachedEnd(const Job& job) { return !job.abort && !job.stop.Raised() && job.position == job.totalBytes; }

// The passes of a rescue after the copy pass, or in place of it when the job goes
// on from a map; a failure or an exception sets job.abort.
void RunRescuePasses(Job& job, RescueRun& rescue, BlockSink& sink, Handle handle, std::exception_ptr& failure) {
    try {
        if (rescue.Resumed()) {
            CopyBuffers buffers;
            job.front.ProcessEvents();
            if (!sink.Begin(job.events, buffers)) {
                job.abort = true;
                return;
            }
            job.events.Notify(copy_event::ResumedFromMap{rescue.Areas().Bytes(AreaStatus::Finished),
                                                         job.totalBytes - rescue.Areas().Bytes(AreaStatus::Finished)});
        } else {
            rescue.Areas().SettleUntouched(job.position, AreaStatus::Finished, AreaStatus::NonTried);
        }
        const LargeBuffer buffer = AllocateLargeBuffer(kRescuePiece, false);
        const RescueRun::Result result = rescue.RunPasses(job.events, job.front, job.stop, sink, handle, buffer.get());
        if (result == RescueRun::Result::Failed) job.abort = true;
        job.position = job.totalBytes;
        job.counted = job.countedTotal;
        ShowSpeed(job);
    } catch (...) {
        failure = std::current_exception();
        job.abort = true;
    }
}

// Reads the target back from its device, not from a cache, and compares it with
// `written`. A difference or a failure ends the job terminated, a Stop cancelled.
void VerifyTarget(Job& first, BlockSource& readBack, const ChunkDigests& written, Handle target,
                  std::exception_ptr& failure) {
    first.events.Notify(copy_event::VerifyStarted{});
    if (!DropDeviceCache(target)) {
        first.events.Notify(copy_event::VerifyCannotReadBack{LastError()});
        first.abort = true;
        return;
    }
    Job pass(first.events, first.front, first.session, first.stop,
             CopyExtent{first.totalBytes, first.sectorSize, first.countedTotal, first.skipFree});
    CompareSink compare(written, first.totalBytes, first.skipFree);
    const CopySpeed copySpeed = first.session.LastSpeed;
    RunPass(pass, readBack, compare, failure);
    first.session.LastSpeed = copySpeed;
    if (ReachedEnd(pass) && !compare.Finish(pass.events, pass.position)) pass.abort = true;
    if (pass.abort) first.abort = true;
    if (ReachedEnd(pass)) first.events.Notify(copy_event::VerifyEnded{-1});
}

}  // namespace

CopyOutcome CopyBlocks(CopyObserver& outer, CopyFrontEnd& front, CopySession& session, StopRequest& stop,
                       BlockSource& source, BlockSink& sink, const CopyExtent& extent, BlockSource* readBack,
                       const RescueHook& rescue, TargetFinish* finish) {
    // A rescue keeps account of what its events mark.
    std::optional<RescueRecorder> recorder;
    if (rescue.Run) recorder.emplace(outer, *rescue.Run);
    CopyObserver& events = recorder ? static_cast<CopyObserver&>(*recorder) : outer;
    // A Stop left over from an earlier job does not cancel this one; a pending close does.
    if (session.CloseRequested)
        stop.Raise();
    else
        stop.Clear();

    Job job(events, front, session, stop, extent);
    std::exception_ptr failure;
    std::optional<ChunkDigests> written;
    if (readBack) {
        written.emplace();
        written->Reset(extent.TotalBytes);
        job.written = &*written;
    }
    if (rescue.Run) rescue.Run->Start(front);
    if (!rescue.Run || !rescue.Run->Resumed()) RunPass(job, source, sink, failure);
    if (rescue.Run && rescue.Source && rescue.Run->Deferred() && rescue.Run->HasWork() && !failure && !job.abort &&
        !stop.Raised() && (rescue.Run->Resumed() || ReachedEnd(job)))
        RunRescuePasses(job, *rescue.Run, sink, rescue.Source->RetryHandle(), failure);
    const Handle target = session.Target.Device;

    // What a finished job leaves in the target beyond its blocks (an image's
    // digest) goes there before the flush.
    if (ReachedEnd(job) && !sink.Finish(events, job.position)) job.abort = true;
    // Every block is written: a Stop from now on (during a long flush) finds nothing
    // left to cancel, and the job ends done once the flush has succeeded.
    const bool allWritten = ReachedEnd(job) && !failure;
    // What was written goes onto the device before the outcome is reported; a
    // failure there fails a job that had not failed yet.
    const BlockSink::FlushResult flushed = sink.Flush(events, job.position, !job.abort);
    if (flushed == BlockSink::FlushResult::Flushed && job.position > 0) ShowSpeed(job);  // the average includes the flush
    if (flushed == BlockSink::FlushResult::Failed) job.abort = true;
    // A Stop before or during the read-back leaves the target written but not
    // verified; the log says so, and the job, which was to verify, is cancelled.
    bool verifyStopped = false;
    if (readBack && allWritten && !job.abort) {
        written->Close();
        if (!stop.Raised()) VerifyTarget(job, *readBack, *written, target, failure);
        verifyStopped = stop.Raised() && !job.abort && !failure;
        if (verifyStopped) events.Notify(copy_event::VerifyStopped{});
    }

    // The job's own last step on a target that holds every block, before the
    // outcome is reported.
    if (finish && allWritten && !job.abort && !verifyStopped && !failure && !finish->Finish(events)) job.abort = true;

    CopyOutcome outcome = CopyOutcome::Done;
    if (job.abort)
        outcome = CopyOutcome::Terminated;
    else if (verifyStopped || (stop.Raised() && !allWritten))
        outcome = CopyOutcome::Cancelled;
    if (!session.Target.Settle(events, outcome == CopyOutcome::Done)) job.abort = true;
    if (job.abort) outcome = CopyOutcome::Terminated;

    events.Notify(copy_event::AverageSpeed{session.LastSpeed});
    if (outcome == CopyOutcome::Done) front.SetProgressBar(100);
    events.Notify(copy_event::JobEnded{outcome, job.position, RoundedSector(job.position, job.sectorSize)});
    if (outcome == CopyOutcome::Cancelled) stop.Clear();
    if (failure) std::rethrow_exception(failure);
    return outcome;
}

CopyOutcome CopyBlocks(CopyObserver& events, CopyFrontEnd& front, CopySession& session, StopRequest& stop,
                       TargetFinish* finish) {
    CopyOptions options = session.Options();
    if (finish) options.TargetEnd = finish->CopyEnd();
    CopyPlan plan(session.Source, session.Target, options);
    return CopyBlocks(events, front, session, stop, plan.Source(), plan.Sink(), plan.Extent(), plan.ReadBack(),
                      plan.Rescue(), finish);
}

}  // namespace platix
