#include "shell/desktop_copy_job.h"

#include <algorithm>
#include <new>
#include <utility>
#include <type_traits>

#include "copy/copy_texts.h"
#include "job/target_table.h"
#include "device/device_io.h"
#include "shell/app_copy.h"
#include "shell/copy_endpoints.h"
#include "shell/shell_text_table.h"
#include "shell/desktop_flow.h"
#include "shell/progress_texts.h"
#include "shell/task_dialog_codes.h"

namespace platix {
namespace {

// The job's front end on the worker's thread: everything goes to the mailbox. The
// questions were asked on the window's thread before the job started.
class MailboxFrontEnd final : public CopyFrontEnd {
public:
    explicit MailboxFrontEnd(JobMailbox& mailbox) : mailbox_(mailbox) {}

    void ShowProgress(const CopyProgress& progress) override { mailbox_.Post(job_note::Progress{progress}); }
    void SetProgressBar(int percent) override { mailbox_.Post(job_note::Bar{percent}); }
    void ShowPosition(std::int64_t position, std::int64_t total) override {
        mailbox_.Post(job_note::Position{position, total});
    }
    void ShowSpeed(const CopySpeed& speed) override { mailbox_.Post(job_note::Speed{speed}); }
    bool ConfirmOverwrite(const std::string&, const std::string&, const std::string&) override { return true; }
    void SetStartEnabled(bool enabled) override { mailbox_.Post(job_note::StartEnabled{enabled}); }
    void SetStopEnabled(bool enabled) override { mailbox_.Post(job_note::StopEnabled{enabled}); }

private:
    JobMailbox& mailbox_;
};

// The job's event log on the worker's thread: complete lines go to the mailbox.
class MailboxLog final : public EventLog {
public:
    MailboxLog(JobMailbox& mailbox, EventLog& window) : mailbox_(mailbox), window_(window) {
        DebugMode = window.DebugMode;
    }
    void WriteLine(std::string_view line) override { mailbox_.Post(job_note::Line{std::string(line)}); }
    std::string Timestamp() override { return window_.Timestamp(); }

private:
    JobMailbox& mailbox_;
    EventLog& window_;
};

// The job's events as the log's lines; a volume that could not be locked also
// goes to the mailbox, for the box after the job.
class MailboxEvents final : public CopyObserver {
public:
    MailboxEvents(CopyObserver& lines, JobMailbox& mailbox) : lines_(lines), mailbox_(mailbox) {}
    void Notify(const CopyEvent& event) override {
        lines_.Notify(event);
        if (const auto* source = std::get_if<copy_event::SourceLockFailed>(&event))
            mailbox_.Post(job_note::VolumeBusy{false, source->Volume});
        else if (const auto* target = std::get_if<copy_event::TargetLockFailed>(&event))
            mailbox_.Post(job_note::VolumeBusy{true, target->Volume});
    }

private:
    CopyObserver& lines_;
    JobMailbox& mailbox_;
};

bool TargetFileExists(const std::string& path) {
    const Handle h = OpenDevice(path, 0, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) return false;
    CloseDevice(h);
    return true;
}

}  // namespace

FlowEnd PrepareCopyJob(AppState& app, DriveDialogView& source, DriveDialogView& target, MainWindowView& main) {
    const FlowEnd chosen = ChooseSourceAndTarget(app, source, target);
    if (chosen != FlowEnd::GoOn) return chosen;

    LogRunHeader(app);
    const CopyOpenResult opened = OpenCopyHandles(app);
    if (!opened.Opened) return FatalError(app, opened.Text, opened.Caption);
    LogImageDamage(app);

    ShowCopyJob(app, main);
    return FlowEnd::GoOn;
}

std::string VolumeBusyInstruction(bool target) { return Text(target ? ShellText::TargetBusyInstruction : ShellText::SourceBusyInstruction); }

std::string VolumeBusyContent(const std::string& volume) {
    if (volume.empty()) return Text(ShellText::SomeVolumeBusy);
    return Text(ShellText::VolumeBusy, {volume});
}

DesktopCopyJob::DesktopCopyJob(AppState& app, CopyJobView& view, std::function<void()> wake)
    : app_(app), view_(view), mailbox_(std::move(wake)) {}

DesktopCopyJob::~DesktopCopyJob() {
    if (!worker_.joinable()) return;
    app_.Stop.Raise();
    worker_.join();
}

void DesktopCopyJob::Start() {
    if (Running() || app_.CopyRunning || app_.CloseRequested || noPair_) return;
    if (app_.Target.Kind == EndpointKind::Disk &&
        !Confirmed(kOverwriteTitle, kOverwriteInstruction, OverwriteQuestion(app_.Target.Name, TargetSizeNote(app_))))
        return;
    // The file an earlier job of this run wrote is replaced only when the user says so.
    if (!writtenFile_.empty() && app_.Target.IsFile() && app_.Target.Path == writtenFile_ &&
        TargetFileExists(writtenFile_) &&
        !Confirmed(Text(ShellText::ReplaceFileTitle), Text(ShellText::ReplaceFileInstruction),
                   Text(ShellText::ReplaceFileQuestion, {writtenFile_})))
        return;
    // From here until Deliver sees the job's end, the worker owns the run's copy
    // state; this thread only raises Stop and shows what the mailbox brings.
    view_.SetStartEnabled(false);
    view_.SetOptionsEnabled(false);
    worker_ = std::thread(&DesktopCopyJob::RunJob, this);
}

void DesktopCopyJob::StartCheck() {
    if (Running() || app_.CopyRunning || app_.CloseRequested || noPair_) return;
    if (app_.Source.Kind != EndpointKind::ImageFile) return;
    checking_ = SetAside{app_.Target,   app_.VerifyAfterWrite, app_.IgnoreDamage, app_.GrowLast,
                         app_.ShrinkLast, app_.NewIds,          app_.ZeroFree};
    // A target named null.img receives nothing; a read of an image into nothing
    // names each damaged record and goes on.
    TDeviceTable nothing = EmptyFileEntry();
    nothing.FilePath = "null.img";
    app_.Target = TargetEndpointOf(nothing);
    app_.VerifyAfterWrite = app_.IgnoreDamage = app_.GrowLast = app_.ShrinkLast = app_.NewIds = app_.ZeroFree = false;
    LogLine(app_, Text(ShellText::CheckImageLine));
    view_.SetStartEnabled(false);
    view_.SetOptionsEnabled(false);
    worker_ = std::thread(&DesktopCopyJob::RunJob, this);
}

bool DesktopCopyJob::Confirmed(const std::string& title, const std::string& instruction,
                               const std::string& content) {
    // A close of the window during the question waits for its answer, then ends
    // the run: no job starts.
    app_.CopyRunning = true;
    const bool yes = view_.ConfirmOverwrite(title, instruction, content);
    app_.CopyRunning = false;
    if (app_.CloseRequested) {
        CloseCopyHandles(app_);
        view_.SetStartEnabled(true);
        return false;
    }
    return yes;
}

void DesktopCopyJob::RunJob() {
    JobResult result = JobResult::NotStarted;
    try {
        MailboxLog log(mailbox_, app_);
        MailboxFrontEnd front(mailbox_);
        CopyLogTexts texts(log);
        MailboxEvents events(texts, mailbox_);
        result = StartCopy(log, events, app_, app_.Stop, front);
    } catch (...) {
        // No memory for the work buffers, or a failure below: the job has logged its
        // end and given everything back; the window stays usable for another try.
    }
    mailbox_.Post(job_note::Ended{result});
}

void DesktopCopyJob::Deliver() {
    std::vector<JobNote> notes;
    mailbox_.TakeAll(notes);
    for (JobNote& note : notes) Show(note);
}

void DesktopCopyJob::Show(JobNote& note) {
    std::visit(
        [this](auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, job_note::Progress>) {
                ShowProgress(n.Value);
            } else if constexpr (std::is_same_v<T, job_note::Bar>) {
                SetProgressBar(n.Percent);
            } else if constexpr (std::is_same_v<T, job_note::Position>) {
                ShowPosition(n.Done, n.Total);
            } else if constexpr (std::is_same_v<T, job_note::Speed>) {
                ShowSpeed(n.Value);
            } else if constexpr (std::is_same_v<T, job_note::StartEnabled>) {
                // Start went off with the click and comes back only when the job's
                // thread has ended (Finish).
            } else if constexpr (std::is_same_v<T, job_note::StopEnabled>) {
                SetStopEnabled(n.On);
            } else if constexpr (std::is_same_v<T, job_note::Line>) {
                app_.WriteLine(n.Text);
            } else if constexpr (std::is_same_v<T, job_note::VolumeBusy>) {
                busyVolume_ = n;
            } else {
                Finish(n.Result);
            }
        },
        note);
}

void DesktopCopyJob::Finish(JobResult result) {
    worker_.join();
    if (result == JobResult::Done && app_.Target.WrittenUnderTemporaryName()) writtenFile_ = app_.Target.Path;
    if (std::optional<SetAside> set = std::exchange(checking_, std::nullopt)) {
        app_.Target = std::move(set->Target);
        app_.VerifyAfterWrite = set->VerifyAfterWrite;
        app_.IgnoreDamage = set->IgnoreDamage;
        app_.GrowLast = set->GrowLast;
        app_.ShrinkLast = set->ShrinkLast;
        app_.NewIds = set->NewIds;
        app_.ZeroFree = set->ZeroFree;
    }
    // A job that ended, however it ended, has no time left: "剩余 00:00" would stand
    // beside the outcome until the next job.
    view_.SetTimeLeftText("");
    view_.SetOptionsEnabled(true);
    if (closeWhenEnded_) {
        closeWhenEnded_ = false;
        app_.CloseRequested = true;
        CloseCopyHandles(app_);
    }
    // With CloseRequested set, enabling Start closes the window (CloseWaitsForStart).
    view_.SetStartEnabled(true);
    // Said once the job is over and the window usable again: the log line alone is
    // easily missed.
    if (const std::optional<job_note::VolumeBusy> busy = std::exchange(busyVolume_, std::nullopt);
        busy && !app_.CloseRequested)
        view_.ShowMessage(Text(ShellText::VolumeBusyTitle), VolumeBusyInstruction(busy->Target), VolumeBusyContent(busy->Volume),
                          kTaskIconWarning, "VolumeBusyBox");
}

FlowEnd DesktopCopyJob::ChooseAgain(DriveDialogView& source, DriveDialogView& target, MainWindowView& main) {
    if (Running() || app_.CopyRunning || app_.CloseRequested) return FlowEnd::GoOn;
    const DriveCatalogue before = app_.Catalogue;
    // Nothing is chosen until a dialog's Continue chooses it.
    app_.Catalogue.SourceSelection = -1;
    app_.Catalogue.TargetSelection = -1;
    source.ChoosingAgain = target.ChoosingAgain = true;
    const FlowEnd chosen = ChooseSourceAndTarget(app_, source, target);
    source.ChoosingAgain = target.ChoosingAgain = false;
    if (chosen == FlowEnd::Fatal) return chosen;
    if (chosen != FlowEnd::GoOn) {
        app_.Catalogue = before;
        return FlowEnd::GoOn;
    }

    CloseCopyHandles(app_);
    writtenFile_.clear();
    view_.SetProgressBar(0);
    for (auto set : {&CopyJobView::SetPercentText, &CopyJobView::SetSectorText, &CopyJobView::SetSpeedText,
                     &CopyJobView::SetTimeLeftText})
        (view_.*set)("");
    const CopyOpenResult opened = OpenCopyHandles(app_);
    if (!opened.Opened) {
        CloseCopyHandles(app_);
        noPair_ = true;
        main.ShowNames("*", "*");
        view_.SetStartEnabled(false);
        view_.ShowMessage(opened.Caption, Text(ShellText::OpenFailedInstruction), opened.Text, kTaskIconError, "OpenFailedBox");
        return FlowEnd::GoOn;
    }
    noPair_ = false;
    LogImageDamage(app_);
    ShowCopyJob(app_, main);
    view_.SetStartEnabled(true);
    return FlowEnd::GoOn;
}

bool DesktopCopyJob::WindowCloses() {
    if (Running()) {
        if (closeWhenEnded_ || !view_.AskStopCopyAndQuit()) return false;
        // The job may have ended while the question was open.
        if (Running()) {
            closeWhenEnded_ = true;
            app_.Stop.Raise();
            return false;
        }
    }
    return MainWindowCloses(app_, view_);
}

void DesktopCopyJob::ShowProgress(const CopyProgress& progress) {
    SetProgressBar(progress.Percent);
    view_.SetPercentText(PercentText(progress.Percent));
    view_.SetSectorText(SectorText(progress.Sector));
}

void DesktopCopyJob::SetProgressBar(int percent) { view_.SetProgressBar(std::clamp(percent, 0, 100)); }

void DesktopCopyJob::ShowPosition(std::int64_t position, std::int64_t total) {
    timeLeft_.Position = position;
    timeLeft_.Total = total;
}

void DesktopCopyJob::ShowSpeed(const CopySpeed& speed) {
    view_.SetSpeedText(SpeedText(speed));
    view_.SetTimeLeftText(TimeLeftText(timeLeft_, NowMs()));
}

void DesktopCopyJob::ProcessEvents() { view_.ProcessEvents(); }

bool DesktopCopyJob::ConfirmOverwrite(const std::string& title, const std::string& instruction,
                                      const std::string& content) {
    return view_.ConfirmOverwrite(title, instruction, content);
}

void DesktopCopyJob::SetStartEnabled(bool enabled) { view_.SetStartEnabled(enabled); }

void DesktopCopyJob::SetStopEnabled(bool enabled) {
    if (enabled) {
        StartTimeLeft(timeLeft_, NowMs());
        view_.SetTimeLeftText("");
    }
    view_.SetStopEnabled(enabled);
}

bool MainWindowCloses(AppState& app, CopyJobView& view) {
    if (app.CopyRunning && !view.StartEnabled() && !app.CloseRequested && !view.AskStopCopyAndQuit()) return false;
    // RequestClose closes source and target unless a job runs.
    return RequestClose(app);
}

bool CloseWaitsForStart(const AppState& app, bool startEnabled) { return startEnabled && app.CloseRequested; }

}  // namespace platix
