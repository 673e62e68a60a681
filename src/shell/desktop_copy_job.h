// The copy job on the main window of both desktop programs: the flow after the
// start-up (the two dialogs, the log's header, opening source and target, the
// names shown), the engine's front end on the window (progress, speed and time
// left, Start and Stop, the overwrite question, the event pump), and closing the
// window while a job may run. The window shows it all through CopyJobView.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "copy/copy_front_end.h"
#include "copy/time_left.h"
#include "shell/app_state.h"
#include "shell/desktop_views.h"
#include "shell/event_log.h"
#include "shell/job_mailbox.h"

namespace platix {

// Runs on the main window's first showing, after the start-up: the source scan and
// dialog, the target scan and dialog, the header lines, opening source and target,
// their names in the window. Quit when a dialog was left without a choice; Fatal,
// already shown, when source or target does not open.
FlowEnd PrepareCopyJob(AppState& app, DriveDialogView& source, DriveDialogView& target, MainWindowView& main);

// The main window's action for the next job on another pair.
inline constexpr const char* kChooseAgainText = "重新选择...";
// The main window's action for a compressed image source: the image read whole,
// nothing written.
inline constexpr const char* kCheckImageText = "检查镜像...";

// The box after a job that could not take a volume of the source or target disk
// away from the system: it names the volume's mount point (drive letter on Windows).
std::string VolumeBusyInstruction(bool target);
std::string VolumeBusyContent(const std::string& volume);

// The copy job of a main window. A press of Start asks what must be asked on the
// window's thread, then runs the job on a worker thread of its own, so the window
// keeps answering (repaints, moves, the about box, the close question) while the
// job goes on. The worker shows nothing itself: what it reports waits in a mailbox
// until the window's thread calls Deliver, which shows it through the view, in
// order, as this class's CopyFrontEnd members.
class DesktopCopyJob : public CopyFrontEnd {
public:
    // `wake` runs on the worker's thread; it must only have the window's thread call
    // Deliver soon (a queued call, a posted message).
    DesktopCopyJob(AppState& app, CopyJobView& view, std::function<void()> wake = {});
    // A job still under way is stopped, and waited for.
    ~DesktopCopyJob() override;
    DesktopCopyJob(const DesktopCopyJob&) = delete;
    DesktopCopyJob& operator=(const DesktopCopyJob&) = delete;

    // A click on Start: one job on the run's source and target.
    void Start();
    // "检查镜像...", for a compressed image source with no job under way: one job
    // that reads the whole image through the engine into nothing, as `platix-cli
    // check` does, naming every damaged record in the log and going on to the end;
    // it ends terminated when the image is damaged. The target and the options of
    // the pair stay as they were for the next Start.
    void StartCheck();
    // "重新选择...", with no job under way: the source and target dialogs
    // again, with a way back between them. A new pair replaces the old one: the old
    // handles are closed, the new pair is logged, opened and shown, and the window
    // is ready for its first Start. Leaving a dialog without a choice keeps the old
    // pair. A new pair that does not open is said in a message box; Start then
    // waits for another choice. Fatal, already shown, only when a scan must end the
    // program.
    FlowEnd ChooseAgain(DriveDialogView& source, DriveDialogView& target, MainWindowView& main);
    // On the window's thread: shows what the job has reported since the last call;
    // after the job's end, waits for its thread and enables Start again.
    void Deliver();
    // A job's thread runs (from Start until Deliver has seen its end).
    bool Running() const { return worker_.joinable(); }
    // The close box or Alt+F4: true when the window closes now, with source and
    // target closed. During a job it asks first; "停止并退出" stops the job and the
    // window closes once the job has ended.
    bool WindowCloses();

    void ShowProgress(const CopyProgress& progress) override;
    void SetProgressBar(int percent) override;
    void ShowPosition(std::int64_t position, std::int64_t total) override;
    // The speed, and next to it the time left at the pace so far.
    void ShowSpeed(const CopySpeed& speed) override;
    void ProcessEvents() override;
    bool ConfirmOverwrite(const std::string& title, const std::string& instruction,
                          const std::string& content) override;
    void SetStartEnabled(bool enabled) override;
    // Enabling Stop starts the clock of the time left.
    void SetStopEnabled(bool enabled) override;

private:
    // A Yes/Cancel question before a job; false for Cancel or a close meanwhile.
    bool Confirmed(const std::string& title, const std::string& instruction, const std::string& content);
    void RunJob();
    void Show(JobNote& note);
    void Finish(JobResult result);

    AppState& app_;
    CopyJobView& view_;
    TimeLeftEstimate timeLeft_;  // started when Stop is enabled
    JobMailbox mailbox_;
    std::thread worker_;
    // "停止并退出" was answered: the window closes when the job has ended.
    bool closeWhenEnded_ = false;
    // The target file a job of this run wrote and named: the next job asks first.
    std::string writtenFile_;
    // No source and target are open: the pair chosen again did not open.
    bool noPair_ = false;
    // The volume a job could not lock, shown in a box once the job has ended.
    std::optional<job_note::VolumeBusy> busyVolume_;
    // What a check set aside of the pair, given back when it has ended.
    struct SetAside {
        TargetEndpoint Target;
        bool VerifyAfterWrite, IgnoreDamage, GrowLast, ShrinkLast, NewIds, ZeroFree;
    };
    std::optional<SetAside> checking_;
};

// The close box or Alt+F4 on the main window; true when it closes now, with source
// and target closed. A job under way (Start disabled) is stopped only when the user
// says so; the overwrite question, asked with Start still enabled, is no job yet.
// During a job the loop may be inside its event pump: it stops first, closes the
// handles when it has ended, and the window closes when Start is enabled again.
bool MainWindowCloses(AppState& app, CopyJobView& view);
// Start is enabled again: true when a close waits for the end of the job that
// has just ended.
bool CloseWaitsForStart(const AppState& app, bool startEnabled);

}  // namespace platix
