#include "job/copy_job.h"

#include <optional>

#include "copy/copy_texts.h"
#include "job/shrunk_partition.h"
#include "device/device_io.h"
#include "device/volume_lock.h"
#include "job/disk_target_finish.h"
#include "job/job_texts.h"
#include "job/target_table.h"

namespace platix {

namespace {

// Locks source then target into `locked`; false (after its lines) when a lock fails.
bool LockVolumes(EventLog& log, CopyObserver& events, const CopySession& session, LockedVolumes& locked) {
    events.Notify(copy_event::LockingStarted{});
    if (const auto disk = session.Source.OverlappedDisk(); disk && !LockDiskVolumes(log, *disk, locked)) {
        events.Notify(copy_event::SourceLockFailed{locked.RefusedVolume()});
        return false;
    }
    locked.BeginTarget();
    if (const auto disk = session.Target.OverlappedDisk(); disk && !LockDiskVolumes(log, *disk, locked)) {
        events.Notify(copy_event::TargetLockFailed{locked.RefusedVolume()});
        return false;
    }
    return true;
}

// What follows every job, however it ended. A target disk the copy wrote to keeps
// its old file systems unmounted: they were overwritten underneath.
// A job that ended done then has its target's file systems follow the table.
void FinishJob(EventLog& log, JobObserver& events, JobSession& session, CopyFrontEnd& front, LockedVolumes& locked,
               bool targetWritten, bool done) {
    if (targetWritten) locked.TargetOverwritten(log);
    if (session.Target.Kind == EndpointKind::Disk) {
        std::uint32_t returned = 0;
        ControlDevice(session.Target.Device, kIoctlDiskUpdateProperties, nullptr, 0, nullptr, 0, returned);
    }
    locked.Release();
    if (done && !session.CloseRequested) FinishTargetFileSystems(events, session);
    session.CopyRunning = false;
    if (session.CloseRequested) CloseCopyHandles(session);
    front.SetStartEnabled(true);
}

// A file target's earlier job gave away its file: this one starts a new one.
bool TargetReady(CopyObserver& events, CopySession& session) {
    TargetEndpoint& target = session.Target;
    if (!target.WrittenUnderTemporaryName() || target.Device != kInvalidHandle) return true;
    const std::uint32_t code = target.PrepareJob();
    if (target.Device != kInvalidHandle && code == kErrorSuccess) return true;
    events.Notify(copy_event::TargetFailed{TargetStep::ImageStart, 0, code, true});
    return false;
}

JobResult ResultOf(CopyOutcome outcome) {
    switch (outcome) {
        case CopyOutcome::Done: return JobResult::Done;
        case CopyOutcome::Cancelled: return JobResult::Cancelled;
        case CopyOutcome::Terminated: break;
    }
    return JobResult::Terminated;
}


// A disk source's used space, mapped now that its volumes are locked and hold
// still. Without a map every sector is copied.
void MapSourceUsage(CopyObserver& events, JobSession& session) {
    SourceEndpoint& source = session.Source;
    source.Usage.reset();
    if (source.Kind != EndpointKind::Disk || session.AllSectors || !session.ProbeUsage || session.ResumeAreas) return;
    SourceUsage usage;
    UsageUnknownWhy why;
    if (!session.ProbeUsage(source.Device, source.Bytes, static_cast<std::uint32_t>(source.SectorSize()), usage,
                            why)) {
        events.Notify(copy_event::UsageUnknown{why});
        return;
    }
    for (const PartitionUsage& p : usage.Partitions) events.Notify(copy_event::PartitionUsage{p});
    events.Notify(copy_event::UsedBlocksOnly{usage.Used.Clip(0, source.Bytes).TotalBytes(), source.Bytes});
    source.Usage = std::move(usage);
}

}  // namespace

CopyOutcome RunCopy(CopyObserver& events, JobSession& session, StopRequest& stop, CopyFrontEnd& front,
                    TargetFinish* finish) {
    front.SetStopEnabled(true);
    MapSourceUsage(events, session);
    events.Notify(copy_event::CopyStarted{});
    if (!session.Target.KeepsBlocks()) events.Notify(copy_event::NothingWritten{});
    CopyOutcome outcome;
    try {
        outcome = CopyBlocks(events, front, session, stop, finish);
    } catch (...) {
        front.SetStopEnabled(false);
        throw;
    }
    front.SetStopEnabled(false);
    return outcome;
}

JobResult StartCopy(EventLog& log, JobObserver& events, JobSession& session, StopRequest& stop, CopyFrontEnd& front) {
    if (session.CopyRunning || session.CloseRequested) return JobResult::NotStarted;
    if (session.Target.Kind == EndpointKind::Disk) {
        // The question's window may let a close of the main window through.
        session.CopyRunning = true;
        const std::optional<job_event::SizeDiffers> sizes = TargetSizeDifference(session);
        const std::string sizeNote = sizes ? SizeNoteText(*sizes) : std::string();
        const bool confirmed = front.ConfirmOverwrite(kOverwriteTitle, kOverwriteInstruction,
                                                      OverwriteQuestion(session.Target.Name, sizeNote));
        session.CopyRunning = false;
        if (session.CloseRequested) {
            // No job ran, but the front end waits for the end of one to finish the close.
            CloseCopyHandles(session);
            front.SetStartEnabled(true);
            return JobResult::NotStarted;
        }
        if (!confirmed) return JobResult::NotStarted;
        if (!sizeNote.empty()) events.Notify(*sizes);
    }
    front.SetStartEnabled(false);
    session.CopyRunning = true;
    // The job owns its locks and its shrunk partition: they go with it, however it ends.
    LockedVolumes locked;
    std::optional<ShrunkPartition> shrunk;
    JobResult result = JobResult::NotStarted;
    // Once the copy has begun, any block of it may have reached the target.
    bool copyBegan = false;
    try {
        if (LockVolumes(log, events, session, locked) && TargetReady(events, session) &&
            PrepareShrunkPartition(events, front, stop, session, shrunk)) {
            DiskTargetFinish finish(events, session, shrunk ? &*shrunk : nullptr);
            copyBegan = true;
            result = ResultOf(RunCopy(events, session, stop, front, &finish));
        }
    } catch (...) {
        FinishJob(log, events, session, front, locked, copyBegan, false);
        throw;
    }
    FinishJob(log, events, session, front, locked, copyBegan, result == JobResult::Done);
    return result;
}

JobResult StartCopy(EventLog& log, CopyObserver& events, JobSession& session, StopRequest& stop,
                    CopyFrontEnd& front) {
    JobLogTexts texts(log, events);
    return StartCopy(log, texts, session, stop, front);
}

bool RequestClose(CopySession& session, StopRequest& stop) {
    if (session.CopyRunning) {
        session.CloseRequested = true;
        stop.Raise();
        return false;
    }
    CloseCopyHandles(session);
    return true;
}

}  // namespace platix
