#include "copy/copy_loop.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

#include "copy/codec_workers.h"
#include "copy/copy_buffers.h"
#include "copy/image_digest.h"
#include "copy/deferred_events.h"
#include "copy/image_sink.h"
#include "copy/image_source.h"
#include "copy/null_sink.h"
#include "copy/raw_sink.h"
#include "copy/raw_source.h"
#include "base/product.h"
#include "base/text_format.h"
#include "device/error_text.h"

namespace platix {
namespace {

constexpr std::int64_t kAdaptationPeriod = 10;  // blocks between two looks at the clock
constexpr std::int64_t kFastMs = 1000;          // ten blocks faster than this double the block size

// Round to the nearest whole number, halves to the even neighbour.
std::int64_t RoundEven(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }

// The sector a byte offset falls on, rounded; 0 for an entry without a sector size.
std::int64_t RoundedSector(std::int64_t bytes, std::int64_t sectorSize) {
    if (sectorSize <= 0) return 0;
    return RoundEven(static_cast<double>(bytes) / static_cast<double>(sectorSize));
}

// State of one job.
struct Job {
    Job(CopyObserver& events, CopyFrontEnd& front, CopySession& session, StopRequest& stop, const CopyExtent& extent)
        : events(events), front(front), session(session), stop(stop), totalBytes(extent.TotalBytes),
          sectorSize(extent.SectorSize) {}

    CopyObserver& events;
    CopyFrontEnd& front;
    CopySession& session;
    StopRequest& stop;
    const std::int64_t totalBytes;
    const std::int64_t sectorSize;
    std::int64_t position = 0;
    std::int64_t blockSize = kInitialBlockSize;
    std::int64_t blockCounter = 0;
    std::int64_t lastCheckMs = 0;
    std::int64_t startMs = 0;
    bool abort = false;
    // The written data per chunk, kept for a verify pass.
    ChunkDigests* written = nullptr;
};

// The clock is read where blocks are read: the reader can run ahead of the writer
// only by the few blocks in flight, so ten blocks read in under a second are ten
// blocks that also went through the codec and onto the target that fast.
// Returns the new block size when it grew, else 0.
std::int64_t Adapt(Job& job) {
    ++job.blockCounter;
    if (job.blockCounter % kAdaptationPeriod != 0) return 0;
    if (job.lastCheckMs == 0) {
        job.lastCheckMs = job.front.NowMs();
        return 0;
    }
    const std::int64_t reading = job.front.NowMs();
    const std::int64_t elapsed = reading - job.lastCheckMs;
    job.lastCheckMs = reading;
    if (elapsed >= kFastMs) return 0;
    job.blockSize = std::min(job.blockSize * 2, kMaxBlockSize);
    return job.blockSize;
}

void ShowProgress(Job& job, std::int64_t blockSize) {
    const std::int64_t end = job.position + blockSize;
    const auto percent = static_cast<int>(
        RoundEven(static_cast<double>(end) / static_cast<double>(job.totalBytes) * 100.0));
    job.front.ShowProgress(CopyProgress{percent, end, job.totalBytes, RoundedSector(end, job.sectorSize)});
}

void ShowSpeed(Job& job) {
    const std::int64_t elapsedMs = std::max<std::int64_t>(job.front.NowMs() - job.startMs, 0);
    if (elapsedMs <= 0) return;
    job.session.LastSpeed = CopySpeed{job.position, elapsedMs};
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

// A block read ahead of its turn.
struct InFlight {
    explicit InFlight(CopyObserver& events) : events(events) {}
    BlockSlot slot;
    std::int64_t position = 0;     // source offset
    std::int64_t shownSize = 0;    // the block size the progress shows
    std::int64_t length = 0;       // the block's length as the source delivered it
    std::int64_t grownTo = 0;      // the block size grew to this before the block (0: it did not)
    bool read = false;             // false: the source ended the job at this block
    bool stopped = false;          // a Stop came while the block was read: it is given up
    DeferredEvents events;         // what the source reported while reading it
};

// The codec work of one block: restoring what the source stored, then building
// what the sink stores.
class BlockCodecStage final : public SlotWork {
public:
    BlockCodecStage(const BlockSource& source, const BlockSink& sink, std::vector<InFlight>& blocks)
        : source_(source), sink_(sink), blocks_(blocks), unpack_(source.HasUnpack()), pack_(sink.HasPack()) {}
    bool Needed() const { return unpack_ || pack_; }
    void Process(std::size_t slot) override {
        InFlight& block = blocks_[slot];
        if (unpack_) source_.Unpack(block.slot, block.length);
        if (pack_ && !block.slot.Damaged) sink_.Pack(block.slot, block.length);
    }

private:
    const BlockSource& source_;
    const BlockSink& sink_;
    std::vector<InFlight>& blocks_;
    const bool unpack_;
    const bool pack_;
};

// The blocks in flight with their memory, and the workers that run their codec
// work. Without codec work there is one block, moved on the job's thread alone.
struct Pipeline {
    Pipeline(CopyObserver& events, CopySession& session, BlockSource& source, BlockSink& sink, CopyBuffers& buffers)
        : stage(source, sink, blocks) {
        const int workers = stage.Needed() ? CodecWorkers::Count(session.CodecThreads) : 0;
        const std::size_t slots = static_cast<std::size_t>(workers) + 1;
        blocks.reserve(slots);
        memory.reserve(2 * (slots - 1));
        for (std::size_t i = 0; i < slots; ++i) {
            InFlight& block = blocks.emplace_back(events);
            if (i == 0) {
                block.slot.Data = buffers.DataBuffer.get();
                block.slot.Pack = buffers.PackBuffer.get();
            } else {
                block.slot.Data = memory.emplace_back(AllocateLargeBuffer(kMaxBlockSize, false)).get();
                block.slot.Pack = memory.emplace_back(AllocateLargeBuffer(kPackBufferSize, false)).get();
            }
        }
        if (workers > 0) workers_.emplace(stage, workers, slots);
    }

    std::vector<LargeBuffer> memory;
    std::vector<InFlight> blocks;
    BlockCodecStage stage;
    std::optional<CodecWorkers> workers_;  // last: ends (waiting for its blocks) before the memory goes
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
            block.grownTo = Adapt(job);
            if (readPosition + job.blockSize > job.totalBytes) job.blockSize = job.totalBytes - readPosition;
            block.position = readPosition;
            block.shownSize = job.blockSize;
            block.length = job.blockSize;
            block.slot.Damaged = false;
            breaks.stopped = false;
            block.read = source.ReadStored(block.events, breaks, readPosition, block.slot, block.length);
            block.stopped = breaks.stopped;
            job.blockSize = block.length;
            ++inFlight;
            if (!block.read) {
                reading = false;
                break;
            }
            readPosition += block.length;
            if (pipeline.workers_)
                pipeline.workers_->Submit(index);
            else
                pipeline.stage.Process(index);
        }
        if (inFlight == 0) break;

        const std::size_t index = head;
        InFlight& block = blocks[index];
        head = (head + 1) % slots;
        --inFlight;
        if (block.grownTo != 0) job.events.Notify(copy_event::BlockSizeChanged{block.grownTo});
        ShowProgress(job, block.shownSize);
        job.front.ProcessEvents();
        if (block.read && pipeline.workers_) pipeline.workers_->Wait(index);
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
        if (job.written) job.written->Add(block.slot.Data, block.length);
        job.position += block.length;
        job.front.ShowPosition(job.position, job.totalBytes);
        ShowSpeed(job);
        if (job.stop.Raised()) break;
    }
    if (!job.abort && job.position == job.totalBytes && !source.End(job.events)) job.abort = true;
}

// Compares a read-back with the chunk digests of what was written; a differing
// chunk ends the pass at once.
class CompareSink final : public BlockSink {
public:
    CompareSink(const ChunkDigests& expected, std::int64_t totalBytes) : expected_(expected), totalBytes_(totalBytes) {}

    bool Begin(CopyObserver&, CopyBuffers&) override {
        actual_.Reset(totalBytes_);
        return true;
    }
    bool WriteBlock(CopyObserver& events, std::int64_t, const std::uint8_t* data, std::int64_t length) override {
        actual_.Add(data, length);
        return Compare(events);
    }
    bool Finish(CopyObserver& events, std::int64_t) override {
        actual_.Close();
        return Compare(events);
    }

private:
    bool Compare(CopyObserver& events) {
        const std::vector<std::uint64_t>& actual = actual_.Digests();
        const std::vector<std::uint64_t>& expected = expected_.Digests();
        for (; compared_ < actual.size(); ++compared_) {
            if (compared_ < expected.size() && actual[compared_] == expected[compared_]) continue;
            events.Notify(copy_event::VerifyEnded{static_cast<std::int64_t>(compared_) * kVerifyChunk});
            return false;
        }
        return true;
    }

    const ChunkDigests& expected_;
    const std::int64_t totalBytes_;
    ChunkDigests actual_;
    std::size_t compared_ = 0;
};

// One pass from `source` into `sink` with work buffers of its own; a failure or
// an exception sets job.abort.
void RunPass(Job& job, BlockSource& source, BlockSink& sink, std::exception_ptr& failure) {
    std::optional<CopyBuffers> buffers;
    try {
        buffers.emplace();
        job.front.ProcessEvents();
        if (!sink.Begin(job.events, *buffers)) job.abort = true;
        if (!source.Begin(job.events, *buffers)) job.abort = true;
        Pipeline pipeline(job.events, job.session, source, sink, *buffers);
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
    Job pass(first.events, first.front, first.session, first.stop, CopyExtent{first.totalBytes, first.sectorSize});
    CompareSink compare(written, first.totalBytes);
    const CopySpeed copySpeed = first.session.LastSpeed;
    RunPass(pass, readBack, compare, failure);
    first.session.LastSpeed = copySpeed;
    if (ReachedEnd(pass) && !compare.Finish(pass.events, pass.position)) pass.abort = true;
    if (pass.abort) first.abort = true;
    if (ReachedEnd(pass)) first.events.Notify(copy_event::VerifyEnded{-1});
}

// Gives a temporary target file its own name when the job ended done; removes it
// otherwise. The handle is closed either way: a next job starts a new file.
void SettleTemporaryTarget(Job& job, bool done) {
    CopySession& session = job.session;
    if (session.TargetTempPath.empty()) return;
    if (session.TargetHandle != kInvalidHandle) CloseDevice(session.TargetHandle);
    session.TargetHandle = kInvalidHandle;
    if (done) {
        if (ReplaceDeviceFile(session.TargetTempPath, session.TargetPath)) {
            session.TargetTempPath.clear();
            return;
        }
        job.events.Notify(copy_event::TargetNotRenamed{session.TargetPath, LastError()});
        job.abort = true;
    }
    DeleteDeviceFile(session.TargetTempPath);
    job.events.Notify(copy_event::TemporaryFileRemoved{session.TargetTempPath});
    session.TargetTempPath.clear();
}

}  // namespace

bool IsNullTargetName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name == "null.img" || name == "null.imgc";
}

CopyOutcome CopyBlocks(CopyObserver& outer, CopyFrontEnd& front, CopySession& session, StopRequest& stop,
                       BlockSource& source, BlockSink& sink, const CopyExtent& extent, BlockSource* readBack,
                       const RescueHook& rescue) {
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
    const Handle target = session.TargetHandle;

    // What a finished job leaves in the target beyond its blocks (an image's
    // digest) goes there before the flush.
    if (ReachedEnd(job) && !sink.Finish(events, job.position)) job.abort = true;
    // What was written goes onto the device before the outcome is reported; a
    // failure there fails a job that had not failed yet.
    const BlockSink::FlushResult flushed = sink.Flush(events, job.position, !job.abort);
    if (flushed == BlockSink::FlushResult::Flushed && job.position > 0) ShowSpeed(job);  // the average includes the flush
    if (flushed == BlockSink::FlushResult::Failed) job.abort = true;
    if (readBack && !failure && ReachedEnd(job)) {
        written->Close();
        VerifyTarget(job, *readBack, *written, target, failure);
    }

    CopyOutcome outcome = CopyOutcome::Done;
    if (job.abort)
        outcome = CopyOutcome::Terminated;
    else if (stop.Raised())
        outcome = CopyOutcome::Cancelled;
    SettleTemporaryTarget(job, outcome == CopyOutcome::Done);
    if (job.abort) outcome = CopyOutcome::Terminated;

    events.Notify(copy_event::AverageSpeed{session.LastSpeed});
    if (outcome == CopyOutcome::Done) front.SetProgressBar(100);
    events.Notify(copy_event::JobEnded{outcome, job.position, RoundedSector(job.position, job.sectorSize)});
    if (outcome == CopyOutcome::Cancelled) stop.Clear();
    if (failure) std::rethrow_exception(failure);
    return outcome;
}

CopyOutcome CopyBlocks(CopyObserver& events, CopyFrontEnd& front, CopySession& session, StopRequest& stop,
                       const DriveCatalogue& catalogue) {
    const TDeviceTable& sourceEntry = catalogue.SourceTable[catalogue.SourceSelection];
    const TDeviceTable& targetEntry = catalogue.TargetTable[catalogue.TargetSelection];
    const TIdentifyDeviceData& id = sourceEntry.IdentifyData;
    CopyExtent extent;
    extent.SectorSize = id.SectorSize;
    extent.TotalBytes = sourceEntry.IsFile ? sourceEntry.FileSize : id.LBA * id.SectorSize;
    const std::int64_t sourceBytes = extent.TotalBytes;
    const bool records =
        session.TargetKind == BlockSinkKind::ImageRecords || session.TargetKind == BlockSinkKind::NullImageRecords;
    // The image's header announces whole sectors, so it must hold them all; a raw
    // file that ends inside its last sector reads as zeros up to there.
    if (records && sourceEntry.IsFile && session.SourceKind == BlockSourceKind::Raw)
        extent.TotalBytes = std::max(extent.TotalBytes, id.LBA * id.SectorSize);

    std::optional<RawSource> rawSource;
    std::optional<ImageRecordSource> imageSource;
    BlockSource* source = nullptr;
    const bool written = session.TargetKind == BlockSinkKind::Raw || session.TargetKind == BlockSinkKind::ImageRecords;
    if (session.SourceKind == BlockSourceKind::ImageRecords)
        source = &imageSource.emplace(session.SourceHandle, extent.TotalBytes, written);
    else
        source = &rawSource.emplace(session.SourceHandle, sourceBytes, id.SectorSize,
                                    sourceEntry.IsFile ? std::string() : sourceEntry.DevicePath);

    // A raw source is rescued: with a target that takes positioned writes in passes
    // after the copy pass, otherwise (records in order, a verify of what was
    // written in order) at once, block by block, within the same limits.
    std::optional<RescueRun> rescue;
    RescueHook hook;
    if (rawSource) {
        const bool positioned = session.TargetKind == BlockSinkKind::Raw || session.TargetKind == BlockSinkKind::Null;
        const bool deferred = positioned && !session.VerifyAfterWrite;
        rescue.emplace(sourceBytes, id.SectorSize, session.Rescue, deferred);
        if (deferred && session.ResumeAreas && session.ResumeAreas->Size() == sourceBytes)
            rescue->Resume(*session.ResumeAreas);
        rawSource->UseRescue(&*rescue);
        hook = RescueHook{&*rescue, &*rawSource};
    }

    std::optional<RawSink> rawSink;
    std::optional<ImageRecordSink> imageSink;
    NullSink nullSink;
    BlockSink* sink = &nullSink;
    switch (session.TargetKind) {
        case BlockSinkKind::Raw:
            sink = &rawSink.emplace(session.TargetHandle, targetEntry.IsFile, session.TargetIsFresh);
            break;
        case BlockSinkKind::ImageRecords:
        case BlockSinkKind::NullImageRecords:
            sink = &imageSink.emplace(session.TargetHandle, sourceEntry, targetEntry.IsFile,
                                      session.TargetKind == BlockSinkKind::NullImageRecords, session.Level);
            break;
        case BlockSinkKind::Null: break;
    }
    // The read-back of a verify: a raw target at its offsets, an image decoded.
    std::optional<RawSource> rawBack;
    std::optional<ImageRecordSource> imageBack;
    BlockSource* readBack = nullptr;
    if (session.VerifyAfterWrite && session.TargetKind == BlockSinkKind::Raw)
        readBack = &rawBack.emplace(session.TargetHandle, extent.TotalBytes, id.SectorSize);
    else if (session.VerifyAfterWrite && session.TargetKind == BlockSinkKind::ImageRecords)
        readBack = &imageBack.emplace(session.TargetHandle, extent.TotalBytes, false);
    // Whatever the job wrote stays; a later job starts a new file.
    session.TargetIsFresh = false;
    return CopyBlocks(events, front, session, stop, *source, *sink, extent, readBack, hook);
}

}  // namespace platix
