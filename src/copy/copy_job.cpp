#include "copy/copy_job.h"

#include "catalogue/entry_display.h"
#include "copy/copy_texts.h"
#include "device/device_io.h"
#include "device/volume_lock.h"

namespace platix {

CopyOpenResult OpenCopySource(CopySession& session, const DriveCatalogue& catalogue) {
    const TDeviceTable& entry = catalogue.SourceTable[catalogue.SourceSelection];
    session.SourceName = FormatDriveTitle(catalogue.SourceTable, catalogue.SourceSelection);
    session.SourceKind = ChooseBlockSource(entry);
    session.SourceHandle = entry.IsFile
                               ? OpenDevice(entry.FilePath, kGenericRead, kShareNone, kOpenExisting, kNoFlags)
                               : OpenDevice(entry.DevicePath, kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    const std::uint32_t code = LastError();
    if (session.SourceHandle == kInvalidHandle || code != kErrorSuccess)
        return {false, OpenSourceFailedText(code), kOpenFailedCaption};
    return {};
}

std::string TemporaryTargetName(const std::string& path) { return path + ".platix-part"; }

namespace {

// Creates the temporary file a file target is written under; its own name keeps
// what it holds until a job ends done. Returns the error code of the open.
std::uint32_t OpenTemporaryTarget(CopySession& session) {
    const std::string temp = TemporaryTargetName(session.TargetPath);
    DeleteDeviceFile(temp);  // left by a run that ended without cleaning up
    session.TargetHandle =
        OpenDevice(temp, kGenericRead | kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
    const std::uint32_t code = LastError();
    if (session.TargetHandle != kInvalidHandle) session.TargetTempPath = temp;
    // A new, empty file: zero blocks can stay holes in it.
    session.TargetIsFresh = session.TargetHandle != kInvalidHandle;
    return code;
}

}  // namespace

CopyOpenResult OpenCopyTarget(CopyObserver& events, CopySession& session, const DriveCatalogue& catalogue) {
    const TDeviceTable& entry = catalogue.TargetTable[catalogue.TargetSelection];
    session.TargetKind = ChooseBlockSink(entry);
    session.TargetPath.clear();
    session.TargetTempPath.clear();
    session.TargetIsFresh = false;
    std::uint32_t code;
    if (entry.IsFile && session.TargetKind == BlockSinkKind::Raw && session.ResumeAreas) {
        // A job that goes on from a map adds to the file the map describes, in place.
        session.TargetName = TargetFileName(entry.FilePath);
        session.TargetPath = entry.FilePath;
        session.TargetHandle =
            OpenDevice(entry.FilePath, kGenericRead | kGenericWrite, kShareNone, kOpenExisting, kFileAttributeNormal);
        code = LastError();
    } else if (entry.IsFile && (session.TargetKind == BlockSinkKind::Raw || session.TargetKind == BlockSinkKind::ImageRecords)) {
        session.TargetName = TargetFileName(entry.FilePath);
        session.TargetPath = entry.FilePath;
        code = OpenTemporaryTarget(session);
    } else if (entry.IsFile) {
        session.TargetName = TargetFileName(entry.FilePath);
        session.TargetHandle =
            OpenDevice(entry.FilePath, kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
        code = LastError();
        // Code 0: no file was there before; a read test leaves none behind.
        if (session.TargetHandle != kInvalidHandle && code == kErrorSuccess) session.UnwrittenTargetFile = entry.FilePath;
    } else {
        session.TargetName = FormatDriveTitle(catalogue.TargetTable, catalogue.TargetSelection);
        session.TargetHandle =
            OpenDevice(entry.DevicePath, kGenericRead | kGenericWrite, kShareNone, kOpenExisting, kNoFlags);
        code = LastError();
        events.Notify(copy_event::TargetIsDisk{});
    }
    events.Notify(copy_event::PairOpened{session.SourceName, session.TargetName});
    if (session.TargetHandle == kInvalidHandle || code != kErrorSuccess)
        return {false, OpenTargetFailedText(code), kOpenFailedCaption};
    return {};
}

CopyOpenResult OpenCopyHandles(CopyObserver& events, CopySession& session, const DriveCatalogue& catalogue) {
    CopyOpenResult result = OpenCopySource(session, catalogue);
    if (!result.Opened) return result;
    return OpenCopyTarget(events, session, catalogue);
}

namespace {

// Locks source then target into `locked`; false (after its lines) when a lock fails.
bool LockVolumes(EventLog& log, CopyObserver& events, const TDeviceTable& source, const TDeviceTable& target,
                 LockedVolumes& locked) {
    events.Notify(copy_event::LockingStarted{});
    if (!source.IsFile && !LockDiskVolumes(log, source.DeviceNumber, locked)) {
        events.Notify(copy_event::SourceLockFailed{});
        return false;
    }
    locked.BeginTarget();
    if (!target.IsFile && !LockDiskVolumes(log, target.DeviceNumber, locked)) {
        events.Notify(copy_event::TargetLockFailed{});
        return false;
    }
    return true;
}

// What follows every job, however it ended. A target disk the copy wrote to keeps
// its old file systems unmounted: they were overwritten underneath.
void FinishJob(EventLog& log, CopySession& session, CopyFrontEnd& front, const TDeviceTable& target,
               LockedVolumes& locked, bool targetWritten) {
    if (targetWritten) locked.TargetOverwritten(log);
    if (!target.IsFile) {
        std::uint32_t returned = 0;
        ControlDevice(session.TargetHandle, kIoctlDiskUpdateProperties, nullptr, 0, nullptr, 0, returned);
    }
    locked.Release();
    session.CopyRunning = false;
    if (session.CloseRequested) CloseCopyHandles(session);
    front.SetStartEnabled(true);
}

// A file target's earlier job gave away its file: this one starts a new one.
bool TargetReady(CopyObserver& events, CopySession& session) {
    if (session.TargetPath.empty() || session.TargetHandle != kInvalidHandle) return true;
    const std::uint32_t code = OpenTemporaryTarget(session);
    if (session.TargetHandle != kInvalidHandle && code == kErrorSuccess) return true;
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

}  // namespace

CopyOutcome RunCopy(CopyObserver& events, CopySession& session, StopRequest& stop, const DriveCatalogue& catalogue,
                    CopyFrontEnd& front) {
    front.SetStopEnabled(true);
    events.Notify(copy_event::CopyStarted{});
    if (IsNullSink(session.TargetKind)) events.Notify(copy_event::NothingWritten{});
    CopyOutcome outcome;
    try {
        outcome = CopyBlocks(events, front, session, stop, catalogue);
    } catch (...) {
        front.SetStopEnabled(false);
        throw;
    }
    front.SetStopEnabled(false);
    return outcome;
}

JobResult StartCopy(EventLog& log, CopyObserver& events, CopySession& session, StopRequest& stop,
                    const DriveCatalogue& catalogue, CopyFrontEnd& front) {
    if (session.CopyRunning || session.CloseRequested) return JobResult::NotStarted;
    const TDeviceTable& source = catalogue.SourceTable[catalogue.SourceSelection];
    const TDeviceTable& target = catalogue.TargetTable[catalogue.TargetSelection];
    if (!target.IsFile) {
        // The question's window may let a close of the main window through.
        session.CopyRunning = true;
        const bool confirmed =
            front.ConfirmOverwrite(kOverwriteTitle, kOverwriteInstruction, OverwriteQuestion(session.TargetName));
        session.CopyRunning = false;
        if (session.CloseRequested) {
            // No job ran, but the front end waits for the end of one to finish the close.
            CloseCopyHandles(session);
            front.SetStartEnabled(true);
            return JobResult::NotStarted;
        }
        if (!confirmed) return JobResult::NotStarted;
    }
    front.SetStartEnabled(false);
    session.CopyRunning = true;
    // The job owns its locks: they go with it, however it ends.
    LockedVolumes locked;
    JobResult result = JobResult::NotStarted;
    // Once the copy has begun, any block of it may have reached the target.
    bool copyBegan = false;
    try {
        if (LockVolumes(log, events, source, target, locked) && TargetReady(events, session)) {
            copyBegan = true;
            result = ResultOf(RunCopy(events, session, stop, catalogue, front));
        }
    } catch (...) {
        FinishJob(log, session, front, target, locked, copyBegan);
        throw;
    }
    FinishJob(log, session, front, target, locked, copyBegan);
    return result;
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

void CloseCopyHandles(CopySession& session) {
    if (session.SourceHandle != kInvalidHandle) CloseDevice(session.SourceHandle);
    session.SourceHandle = kInvalidHandle;
    if (session.TargetHandle != kInvalidHandle) CloseDevice(session.TargetHandle);
    session.TargetHandle = kInvalidHandle;
    // A temporary target no job finished holds nothing of the user's.
    if (!session.TargetTempPath.empty()) DeleteDeviceFile(session.TargetTempPath);
    session.TargetTempPath.clear();
    // A read test's file that was not there before.
    if (!session.UnwrittenTargetFile.empty()) DeleteDeviceFile(session.UnwrittenTargetFile);
    session.UnwrittenTargetFile.clear();
}

}  // namespace platix
