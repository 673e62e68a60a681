// The copy job around the copy loop: opening source and target once per run, a
// job per press of Start (confirmation, volume locks, the copy, release), and
// closing the two handles when the main window closes.
#pragma once

#include "copy/copy_front_end.h"
#include "copy/copy_loop.h"
#include "shell/app_state.h"

namespace platix {

// The project's web address, shown in the log's header line.
inline constexpr const char* kProjectAddress = "https://platix.example.org";
// The three lines that open the log of a run: a blank, "Platix 1.20; " and the
// project's address, a blank.
void LogRunHeader(AppState& app);

// Names and opens the selected source (shared for reading when it is a disk,
// exclusively when it is a file). Ends the program with "打开源时出错: ..." when the
// open fails or leaves a non-zero error code.
void OpenCopySource(AppState& app);
// Names and opens the selected target: a file is created (replacing an existing
// one), a disk is opened for reading and writing, exclusively. Logs the warning
// lines for a disk, then "源: ..." and "目标: ...". Ends the program with
// "打开目标时出错: ..." when the open fails or leaves a non-zero error code
// (183: the file existed already).
void OpenCopyTarget(AppState& app);
// Both, source first.
void OpenCopyHandles(AppState& app);

// One job: asks before a disk is overwritten, disables Start, locks the volumes of
// the source disk and then of the target disk, runs the copy, asks the system to
// read the target disk's partitions again, releases the locks and enables Start.
// The steps after the copy also run when locking or the copy fails or throws (the
// exception is then passed on). Does nothing while a job already runs.
enum class JobResult {
    Done,        // the copy ended with "任务完成."
    Cancelled,   // ... with "操作已取消, ..."
    Terminated,  // ... with "操作已终止, ..."
    NotStarted,  // no copy ran: declined, a lock failed, a job runs already, closing
};
JobResult StartCopy(AppState& app, CopyFrontEnd& front);
// Enables Stop, logs "正在复制...", runs the copy loop, disables Stop.
CopyOutcome RunCopy(AppState& app, CopyFrontEnd& front);

// The main window is closing. With no job running the handles are closed at once
// and the result is true: the window may close. During a job the copy is stopped
// as by Stop and the result is false: StartCopy closes the handles when the job
// has ended and leaves app.CloseRequested set, and the front end then closes.
bool RequestClose(AppState& app);
// Closes the source handle, then the target handle.
void CloseCopyHandles(AppState& app);

// The texts of the overwrite question.
inline constexpr const char* kOverwriteTitle = "警告";
inline constexpr const char* kOverwriteInstruction = "目标设备上的所有数据都将被覆盖";
std::string OverwriteQuestion(const std::string& targetName);

}  // namespace platix
