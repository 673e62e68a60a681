#include "copy/copy_job.h"

#include "catalogue/entry_display.h"
#include "device/device_io.h"
#include "device/volume_lock.h"
#include "shell/event_log.h"

namespace platix {

void LogRunHeader(AppState& app) {
    LogLine(app, " ");
    LogLine(app, ProductTitle() + "; " + kProjectAddress);
    LogLine(app, " ");
}

void OpenCopySource(AppState& app) {
    DriveCatalogue& catalogue = app.Catalogue;
    const TDeviceTable& entry = catalogue.Source();
    app.SourceName = FormatDriveTitle(catalogue.SourceTable, catalogue.SourceSelection);
    app.SourceHandle = entry.IsFile ? OpenDevice(entry.FilePath, kGenericRead, kShareNone, kOpenExisting, kNoFlags)
                                    : OpenDevice(entry.DevicePath, kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    const std::uint32_t code = LastError();
    if (app.SourceHandle == kInvalidHandle || code != kErrorSuccess)
        FatalError(app, "打开源时出错: " + ErrorText(code), "错误");
}

void OpenCopyTarget(AppState& app) {
    DriveCatalogue& catalogue = app.Catalogue;
    const TDeviceTable& entry = catalogue.Target();
    std::uint32_t code;
    if (entry.IsFile) {
        app.TargetName = "[文件] " + entry.FilePath;
        app.TargetHandle = OpenDevice(entry.FilePath, kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
        code = LastError();
    } else {
        app.TargetName = FormatDriveTitle(catalogue.TargetTable, catalogue.TargetSelection);
        app.TargetHandle =
            OpenDevice(entry.DevicePath, kGenericRead | kGenericWrite, kShareNone, kOpenExisting, kNoFlags);
        code = LastError();
        LogLine(app, " * * * * * 重要提示: 在复制过程中,");
        LogLine(app, "目标上的所有数据都将会被不可逆转地覆盖, 请谨慎操作!");
        LogLine(app, "");
    }
    LogLine(app, "源: " + app.SourceName);
    LogLine(app, "目标: " + app.TargetName);
    if (app.TargetHandle == kInvalidHandle || code != kErrorSuccess)
        FatalError(app, "打开目标时出错: " + ErrorText(code), "错误");
}

void OpenCopyHandles(AppState& app) {
    OpenCopySource(app);
    OpenCopyTarget(app);
}

std::string OverwriteQuestion(const std::string& targetName) {
    return "你确定要继续?\r\n\r\n以下设备上的数据将被覆盖:\r\n\r\n" + targetName;
}

namespace {

// Locks source then target; false (after its lines) when a lock fails.
bool LockVolumes(AppState& app, const TDeviceTable& source, const TDeviceTable& target, LockedVolumes& locked) {
    LogLine(app, "正在锁定设备...");
    if (!source.IsFile && !LockDiskVolumes(app, source.DeviceNumber, locked)) {
        LogLine(app, "无法锁定源设备. 请确保此设备上没有打开的文件, 然后重试.");
        LogLine(app, "注意: 此工具不会复制您的启动 (操作系统) 硬盘驱动器. 此工具需要对源介质的绝对独占访问权限.");
        LogLine(app, "如果要复制/镜像启动硬盘驱动器, 则需要将其临时连接到另一台 PC 上并在其上执行任务.");
        return false;
    }
    if (!target.IsFile && !LockDiskVolumes(app, target.DeviceNumber, locked)) {
        LogLine(app, "无法锁定目标设备. 请确保此设备上没有打开的文件, 然后重试.");
        return false;
    }
    return true;
}

// What follows every job, however it ended.
void FinishJob(AppState& app, CopyFrontEnd& front, const TDeviceTable& target, LockedVolumes& locked) {
    if (!target.IsFile) {
        std::uint32_t returned = 0;
        ControlDevice(app.TargetHandle, kIoctlDiskUpdateProperties, nullptr, 0, nullptr, 0, returned);
    }
    ReleaseVolumeLocks(locked);
    app.CopyRunning = false;
    if (app.CloseRequested) CloseCopyHandles(app);
    front.SetStartEnabled(true);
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

CopyOutcome RunCopy(AppState& app, CopyFrontEnd& front) {
    front.SetStopEnabled(true);
    LogLine(app, "正在复制...");
    CopyOutcome outcome;
    try {
        outcome = CopyBlocks(app, front);
    } catch (...) {
        front.SetStopEnabled(false);
        throw;
    }
    front.SetStopEnabled(false);
    return outcome;
}

JobResult StartCopy(AppState& app, CopyFrontEnd& front) {
    if (app.CopyRunning || app.CloseRequested) return JobResult::NotStarted;
    const TDeviceTable& source = app.Catalogue.Source();
    const TDeviceTable& target = app.Catalogue.Target();
    if (!target.IsFile) {
        // The question's window may let a close of the main window through.
        app.CopyRunning = true;
        const bool confirmed =
            front.ConfirmOverwrite(kOverwriteTitle, kOverwriteInstruction, OverwriteQuestion(app.TargetName));
        app.CopyRunning = false;
        if (app.CloseRequested) {
            // No job ran, but the front end waits for the end of one to finish the close.
            CloseCopyHandles(app);
            front.SetStartEnabled(true);
            return JobResult::NotStarted;
        }
        if (!confirmed) return JobResult::NotStarted;
    }
    front.SetStartEnabled(false);
    app.CopyRunning = true;
    JobResult result = JobResult::NotStarted;
    LockedVolumes locked;
    try {
        if (LockVolumes(app, source, target, locked)) result = ResultOf(RunCopy(app, front));
    } catch (...) {
        FinishJob(app, front, target, locked);
        throw;
    }
    FinishJob(app, front, target, locked);
    return result;
}

bool RequestClose(AppState& app) {
    if (app.CopyRunning) {
        app.CloseRequested = true;
        app.StopRequested = true;
        return false;
    }
    CloseCopyHandles(app);
    return true;
}

void CloseCopyHandles(AppState& app) {
    if (app.SourceHandle != kInvalidHandle) CloseDevice(app.SourceHandle);
    app.SourceHandle = kInvalidHandle;
    if (app.TargetHandle != kInvalidHandle) CloseDevice(app.TargetHandle);
    app.TargetHandle = kInvalidHandle;
}

}  // namespace platix
